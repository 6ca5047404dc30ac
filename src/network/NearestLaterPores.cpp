#include "network/NearestLaterPores.h"

#include <algorithm>

#include "base/Parallel.h"
#include "network/PoreGrid.h"

namespace eqnet {

namespace {

static_assert(NearestLaterPores::longest <= 255, "list lengths are kept in bytes");

// Room in the list of a pore: none for a pore that can never be joined.
std::size_t listRoom(const Pore& pore)
{
    if (pore.freeConnections < 1) {
        return 0;
    }
    return static_cast<std::size_t>(std::min(pore.freeConnections, NearestLaterPores::longest - NearestLaterPores::slack)
                                    + NearestLaterPores::slack);
}

// Queries per chunk handed to a thread: enough to share one stretch of the
// tree, few enough to keep all threads busy to the end.
constexpr std::size_t queriesPerChunk = 512;

} // namespace

NearestLaterPores::NearestLaterPores(const std::vector<Pore>& pores, int count, double searchRadius, int threads)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    offsets.resize(n + 1);
    std::vector<std::int32_t> open;
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t room = listRoom(pores[p]);
        if (room > 0) {
            open.push_back(static_cast<std::int32_t>(p));
        }
        offsets[p + 1] = offsets[p] + room;
    }
    lengths.assign(n, 0);
    entries.resize(offsets[n]);

    const PoreGrid grid(pores, open, threads);
    open = {};
    const std::vector<std::int32_t> order = grid.positionsInCellOrder();
    const std::size_t workers = parallelWorkers(order.size(), queriesPerChunk, threads);
    std::vector<std::vector<NeighbourCandidate>> found(workers);
    parallelFor(order.size(), queriesPerChunk, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const auto p = static_cast<std::size_t>(order[k]);
            const std::size_t room = offsets[p + 1] - offsets[p];
            grid.nearestAfter(pores[p], searchRadius, {-INFINITY, 0}, room, found[worker]);
            std::int32_t* list = entries.data() + offsets[p];
            for (const NeighbourCandidate& candidate : found[worker]) {
                *list++ = candidate.poreId - 1;
            }
            lengths[p] = static_cast<std::uint8_t>(found[worker].size());
        }
    });
}

} // namespace eqnet

#include "network/NearestLaterPores.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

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
// grid, few enough to keep all threads busy to the end.
constexpr std::size_t queriesPerChunk = 512;

// Below this many pores one grid serves all their turns.
constexpr std::size_t smallestGrid = 512;

} // namespace

NearestLaterPores::NearestLaterPores(const std::vector<Pore>& pores, int count, double searchRadius, int threads)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    offsets.resize(n + 1);
    for (std::size_t p = 0; p < n; ++p) {
        offsets[p + 1] = offsets[p] + listRoom(pores[p]);
    }
    lengths.assign(n, 0);
    entries.resize(offsets[n]);

    // Only later pores count, and the last pores have few: a grid of all
    // pores would make their searches reach far through pores that do not
    // count. So the pores from position `first` on are gridded for the turns
    // of the first half of them, then the second half is split again: a
    // query always finds at least half of its grid's pores after it.
    for (std::size_t first = 0; first < n;) {
        const std::size_t size = n - first;
        const std::size_t last = size <= smallestGrid ? n : first + size / 2;
        listFromGrid(pores, first, last, searchRadius, threads);
        first = last;
    }
}

// The lists of the pores at positions [first, last) from a grid of the
// pores from `first` on.
void NearestLaterPores::listFromGrid(const std::vector<Pore>& pores, std::size_t first, std::size_t last,
                                     double searchRadius, int threads)
{
    std::vector<std::int32_t> held;
    for (std::size_t p = first; p < lengths.size(); ++p) {
        if (offsets[p + 1] > offsets[p]) {
            held.push_back(static_cast<std::int32_t>(p));
        }
    }
    auto t0 = std::chrono::steady_clock::now();
    const PoreGrid grid(pores, held, threads);
    auto t1 = std::chrono::steady_clock::now();
    held = grid.positionsInCellOrder();
    std::erase_if(held, [last](std::int32_t p) { return static_cast<std::size_t>(p) >= last; });
    parallelFor(held.size(), queriesPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<NeighbourCandidate> found;
        found.reserve(longest);
        for (std::size_t k = begin; k < end; ++k) {
            const auto p = static_cast<std::size_t>(held[k]);
            const std::size_t room = offsets[p + 1] - offsets[p];
            grid.nearestAfter(pores[p], searchRadius, {-INFINITY, 0}, room, found);
            std::int32_t* list = entries.data() + offsets[p];
            for (const NeighbourCandidate& candidate : found) {
                *list++ = candidate.poreId - 1;
            }
            lengths[p] = static_cast<std::uint8_t>(found.size());
        }
    });
    auto t2 = std::chrono::steady_clock::now();
    std::fprintf(stderr, "level %zu..%zu grid %.4f queries %.4f\n", first, last, std::chrono::duration<double>(t1-t0).count(), std::chrono::duration<double>(t2-t1).count());
}

} // namespace eqnet

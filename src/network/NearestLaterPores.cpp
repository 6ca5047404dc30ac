#include "network/NearestLaterPores.h"

#include <algorithm>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/PoreGrid.h"

namespace eqnet {

namespace {

static_assert(NearestLaterPores::longest <= 255, "list lengths are kept in bytes");
static_assert(std::max(NearestLaterPores::spareOnOneThread, NearestLaterPores::mostSpareOnThreads)
                  < NearestLaterPores::longest,
              "a list always has room for one to join");

// Room in the list of a pore: none for a pore that can never be joined.
std::size_t listRoom(const Pore& pore, std::size_t spare)
{
    if (pore.freeConnections < 1) {
        return 0;
    }
    const auto wanted = static_cast<std::size_t>(pore.freeConnections) + spare;
    return std::min(wanted, NearestLaterPores::longest);
}

// Queries per chunk handed to a thread: enough to share one stretch of the
// grid, few enough to keep all threads busy to the end.
constexpr std::size_t queriesPerChunk = 512;

// Below this many pores one grid serves all their turns.
constexpr std::size_t smallestGrid = 512;

} // namespace

std::vector<std::int32_t> openPositions(const std::vector<Pore>& pores, int count, int threads)
{
    return positionsWhere(
        0, static_cast<std::size_t>(std::max(count, 0)), [&](std::size_t p) { return pores[p].freeConnections >= 1; },
        threads);
}

// The room of each list, placed block after block: the blocks' rooms on
// threads, then where each block starts, then the places within each block.
void NearestLaterPores::placeLists(const std::vector<Pore>& pores, std::size_t count, int threads)
{
    constexpr std::size_t blockSize = std::size_t{1} << blockBits;
    static_assert(blockSize * longest <= 0xffffffffU, "the places within a block fit in 32 bits");
    const std::size_t blocks = (count >> blockBits) + 1; // the end has a place too
    const auto spareAt = [&](std::size_t p) {
        if (threads <= 1) {
            return spareOnOneThread;
        }
        return fewestSpareOnThreads + (mostSpareOnThreads - fewestSpareOnThreads) * p / std::max<std::size_t>(count, 1);
    };
    blockStart.assign(blocks + 1, 0);
    reserveLargeOnThreads(offsets, count + 1, threads);
    offsets.resize(count + 1);
    const auto placeBlock = [&](std::size_t block) {
        std::uint32_t place = 0;
        const std::size_t end = std::min((block + 1) * blockSize, count + 1);
        for (std::size_t p = block * blockSize; p < end; ++p) {
            offsets[p] = place;
            place += p < count ? static_cast<std::uint32_t>(listRoom(pores[p], spareAt(p))) : 0;
        }
        return std::size_t{place};
    };
    parallelFor(blocks, 1, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t block = first; block < last; ++block) {
            blockStart[block + 1] = placeBlock(block);
        }
    });
    for (std::size_t block = 0; block < blocks; ++block) {
        blockStart[block + 1] += blockStart[block];
    }
}

NearestLaterPores::NearestLaterPores(const std::vector<Pore>& pores, int count, double searchRadius,
                                     const PoreGrid& openAtStart, int threads)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    placeLists(pores, n, threads);
    reserveLargeOnThreads(lengths, n, threads);
    lengths.assign(n, 0);
    entries = std::make_unique_for_overwrite<std::int32_t[]>(start(n));
    adviseHugePages(entries.get(), start(n) * sizeof(std::int32_t));

    // Only later pores count, and the last pores have few: a grid of all
    // pores would make their searches reach far through pores that do not
    // count. So the pores from position `first` on are gridded for the turns
    // of the first half of them, then the second half is split again: a
    // query always finds at least half of its grid's pores after it.
    for (std::size_t first = 0; first < n;) {
        const std::size_t size = n - first;
        const std::size_t last = size <= smallestGrid ? n : first + size / 2;
        if (first == 0) {
            listFromGrid(openAtStart, last, searchRadius, threads);
        } else {
            const std::vector<std::int32_t> later = positionsWhere(
                first, n, [&](std::size_t p) { return start(p + 1) > start(p); }, threads);
            listFromGrid(PoreGrid(pores, later, threads), last, searchRadius, threads);
        }
        first = last;
    }
}

// The lists of the pores in the grid before position `last`, in the grid's
// cell order.
void NearestLaterPores::listFromGrid(const PoreGrid& grid, std::size_t last, double searchRadius, int threads)
{
    parallelFor(grid.size(), queriesPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<NeighbourCandidate> found;
        found.reserve(longest);
        for (std::size_t k = begin; k < end; ++k) {
            const auto p = static_cast<std::size_t>(grid.positionOfHeld(k));
            if (p >= last) {
                continue;
            }
            const std::size_t room = start(p + 1) - start(p);
            grid.nearestAfterHeld(k, searchRadius, {-INFINITY, 0}, room, found);
            std::int32_t* list = entries.get() + start(p);
            for (const NeighbourCandidate& candidate : found) {
                *list++ = candidate.poreId - 1;
            }
            lengths[p] = static_cast<std::uint8_t>(found.size());
        }
    });
}

} // namespace eqnet

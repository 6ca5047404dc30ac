#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/Network.h"

namespace eqnet {

class PoreGrid;

// Centre distance as the connection computes it, with d = other - pore.
inline double centreDistance(const Pore& pore, const Pore& other)
{
    const double dx = other.x - pore.x;
    const double dy = other.y - pore.y;
    const double dz = other.z - pore.z;
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

// The positions p in [first, last) for which keep(p) holds, in order,
// found on up to `threads` threads.
template <class Keep>
std::vector<std::int32_t> positionsWhere(std::size_t first, std::size_t last, Keep keep, int threads)
{
    constexpr std::size_t perChunk = 1 << 16;
    const std::size_t count = last > first ? last - first : 0;
    const std::size_t chunks = (count + perChunk - 1) / perChunk;
    std::vector<std::size_t> chunkStart(chunks + 1, 0);
    parallelFor(count, perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t kept = 0;
        for (std::size_t k = begin; k < end; ++k) {
            kept += keep(first + k) ? std::size_t{1} : std::size_t{0};
        }
        chunkStart[begin / perChunk + 1] = kept;
    });
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        chunkStart[chunk + 1] += chunkStart[chunk];
    }
    std::vector<std::int32_t> positions;
    reserveLargeOnThreads(positions, chunkStart[chunks], threads);
    positions.resize(chunkStart[chunks]);
    parallelFor(count, perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t place = chunkStart[begin / perChunk];
        for (std::size_t k = begin; k < end; ++k) {
            if (keep(first + k)) {
                positions[place++] = static_cast<std::int32_t>(first + k);
            }
        }
    });
    return positions;
}

// The positions among 0..count-1 of the pores with a free connection.
std::vector<std::int32_t> openPositions(const std::vector<Pore>& pores, int count, int threads);

// For each pore, the first pores its turn may join as far as that is known
// before any turn is taken: the pores after it in id order that are open at
// the start (a free connection and a finite centre), lie within the search
// radius and do not overlap it, in (distance, id) order. None of this
// depends on the turns, so the lists are made on all threads, pore after
// pore in the grid's cell order; the turns then only have to check
// which listed pores are still open.
//
// A list holds at most the pore's free connections plus a few, so a pore
// whose listed neighbours fill up early may need more (see complete()).
class NearestLaterPores {
public:
    // `openAtStart` holds the pores of openPositions().
    NearestLaterPores(const std::vector<Pore>& pores, int count, double searchRadius, const PoreGrid& openAtStart,
                      int threads);

    // Positions of the listed pores, nearest first.
    std::span<const std::int32_t> of(int position) const
    {
        const auto p = static_cast<std::size_t>(position);
        return {entries.get() + start(p), lengths[p]};
    }

    // True when the list holds every such pore; otherwise more may follow
    // its last entry.
    bool complete(int position) const
    {
        const auto p = static_cast<std::size_t>(position);
        return lengths[p] < start(p + 1) - start(p);
    }

    // Pores listed beyond the free connections, for neighbours that fill
    // up before the pore's turn, and the longest list. Longer lists mean
    // fewer turns that need the exact search (which runs on one thread,
    // in turn order) but more work in the lists (on all threads): a few to
    // spare is the best balance on one thread. On several, where the lists
    // cost less, a pore is given from 1 to 13 to spare, more the later its
    // turn: the later the turn, the more of its listed pores earlier turns
    // have filled (at 10^6 pores this takes a quarter fewer exact searches
    // than 6 for every pore, in the same room).
    static constexpr std::size_t spareOnOneThread = 3;
    static constexpr std::size_t fewestSpareOnThreads = 1;
    static constexpr std::size_t mostSpareOnThreads = 13;
    static constexpr std::size_t longest = 32;

private:
    // Lists are placed in blocks of 2^16 pores: a 64-bit start per block,
    // and 32 bits per pore from there.
    static constexpr int blockBits = 16;

    std::size_t start(std::size_t p) const { return blockStart[p >> blockBits] + offsets[p]; }
    void placeLists(const std::vector<Pore>& pores, std::size_t count, int threads);
    void listFromGrid(const PoreGrid& grid, std::size_t last, double searchRadius, int threads);

    // List of position p: [start(p), start(p + 1)).
    std::vector<std::size_t> blockStart;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> lengths;
    std::unique_ptr<std::int32_t[]> entries; // written by the queries, each list once
};

} // namespace eqnet

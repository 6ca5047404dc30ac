#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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

// The positions among 0..count-1 of the pores with a free connection.
std::vector<std::int32_t> openPositions(const std::vector<Pore>& pores, int count);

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
        return {entries.get() + offsets[p], lengths[p]};
    }

    // True when the list holds every such pore; otherwise more may follow
    // its last entry.
    bool complete(int position) const
    {
        const auto p = static_cast<std::size_t>(position);
        return lengths[p] < offsets[p + 1] - offsets[p];
    }

    // Pores listed beyond the free connections, for neighbours that fill
    // up before the pore's turn, and the longest list. Longer lists mean
    // fewer turns that need the exact search (which runs on one thread,
    // in turn order) but more work in the lists (on all threads): a few to
    // spare is the best balance on one thread, twice as many on several.
    static constexpr std::size_t spareOnOneThread = 3;
    static constexpr std::size_t spareOnThreads = 6;
    static constexpr std::size_t longest = 32;

private:
    void listFromGrid(const PoreGrid& grid, std::size_t last, double searchRadius, int threads);

    std::vector<std::size_t> offsets; // list of position p: [offsets[p], offsets[p+1])
    std::vector<std::uint8_t> lengths;
    std::unique_ptr<std::int32_t[]> entries; // written by the queries, each list once
};

} // namespace eqnet

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "network/Elements.h"

namespace eqnet {

// The neighbour and throat lists of all pores in two flat arrays: the lists
// of the pore at position p are entries [start[p], start[p + 1]). A
// neighbour is a pore id, or -1 for the inlet and 0 for the outlet
// reservoir.
class PoreLists {
public:
    // The lists of `poreCount` pores from the throats in id order: a throat
    // is listed at each end that is a pore (ids 1 to poreCount), with its
    // other end as the neighbour; the end `inletReservoirId` or -1 is the
    // inlet reservoir, any other end beyond the pores the outlet. So each
    // list is in throat id order. Made on up to `threads` threads, each
    // taking chunks of the throats.
    static PoreLists fromLinks(const std::vector<ThroatLink>& links, int poreCount, int inletReservoirId, int threads);

    // Appends the lists of the next pore (both of the same length).
    void appendPore(std::span<const int> neighbourIds, std::span<const int> throatIds);

    std::size_t poreCount() const { return start.size() - 1; }
    std::span<const int> neighboursOf(std::size_t position) const
    {
        return {neighbours.data() + start[position], start[position + 1] - start[position]};
    }
    std::span<const int> throatsOf(std::size_t position) const
    {
        return {throats.data() + start[position], start[position + 1] - start[position]};
    }

private:
    std::vector<std::size_t> start{0};
    std::vector<int> neighbours;
    std::vector<int> throats;
};

} // namespace eqnet

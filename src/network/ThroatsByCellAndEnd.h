#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace eqnet {

class NetworkGenerator;
class SizeClasses;

// Throat positions grouped by cell, cell after cell, and within a cell by
// narrower end, the widest first, equal ends in position order: the throats
// of cell c are throats[start[c]] to throats[start[c + 1] - 1].
struct ThroatsByCellAndEnd {
    std::vector<std::uint32_t> throats;
    // The rank of each ordered throat's narrower end among the distinct
    // ends, below the cell's bits, and the distinct ends, widest first.
    std::vector<std::uint32_t> keys;
    std::vector<double> widestFirst;
    std::uint32_t rankMask = 0;
    std::vector<std::size_t> start;

    std::span<std::uint32_t> of(std::size_t cell)
    {
        return {throats.data() + start[cell], start[cell + 1] - start[cell]};
    }
    std::span<const std::uint32_t> keysOf(std::size_t cell) const
    {
        return {keys.data() + start[cell], start[cell + 1] - start[cell]};
    }
    // The narrower end of the throat with key `key`.
    double endOf(std::uint32_t key) const { return widestFirst[key & rankMask]; }
};

// Orders the throats by the cell of their ends' size classes (a reservoir
// end its own class; all in cell 0 without `classes`) and by their narrower
// end radius (the smaller of the two, the first end's when it is not a
// number, and minus infinity when that one is not; -0 equal to +0). The
// distinct radii of the pores are ranked first, so that the order is a few
// counting passes over small whole keys, on the threads in chunks fixed by
// the counts: the order any sort by (cell, end descending, position) gives,
// for every thread count.
ThroatsByCellAndEnd throatsByCellAndEnd(const NetworkGenerator& network, const SizeClasses* classes, int threads);

} // namespace eqnet

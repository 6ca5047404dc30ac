#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace eqnet {

// Throat positions grouped by cell, cell after cell, and within a cell by
// narrower end, the widest first, equal ends in position order: the throats
// of cell c are throats[start[c]] to throats[start[c + 1] - 1]; ends[k] is
// the narrower end of throats[k].
struct ThroatsByCellAndEnd {
    std::vector<std::uint32_t> throats;
    std::vector<double> ends;
    std::vector<std::size_t> start;

    std::span<std::uint32_t> of(std::size_t cell)
    {
        return {throats.data() + start[cell], start[cell + 1] - start[cell]};
    }
    std::span<const double> endsOf(std::size_t cell) const
    {
        return {ends.data() + start[cell], start[cell + 1] - start[cell]};
    }
};

// Orders the throats by `cellOf` (each below `cells`; empty: all in cell 0)
// and by `ends` (none NaN; -0 equal to +0). The distinct ends are ranked
// first, so that the order is a few counting passes over small whole keys,
// on the threads in chunks fixed by the throat count: the same order for
// every thread count, the one any sort by (cell, end descending, position)
// gives.
ThroatsByCellAndEnd throatsByCellAndEnd(const std::vector<std::uint8_t>& cellOf, std::size_t cells,
                                        const std::vector<double>& ends, int threads);

} // namespace eqnet

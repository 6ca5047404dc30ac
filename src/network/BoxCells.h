#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "network/Elements.h"

namespace eqnet {

// Cubic cells of `size` over a box, at most `cap` along an axis; points
// outside the box go to the nearest cell.
class BoxCells {
public:
    BoxCells(double lengthX, double lengthY, double lengthZ, double sizeArg, double cap) : size(sizeArg)
    {
        const double lengths[3] = {lengthX, lengthY, lengthZ};
        if (!(size > 0.0) || !std::isfinite(size)) {
            size = 1.0;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double along = std::ceil(lengths[axis] / size);
            counts[axis] = along >= 1.0 ? static_cast<int>(std::min(along, cap)) : 1;
        }
    }

    double cellSize() const { return size; }
    int countAlong(int axis) const { return counts[axis]; }
    std::size_t cellCount() const
    {
        return static_cast<std::size_t>(counts[0]) * static_cast<std::size_t>(counts[1])
            * static_cast<std::size_t>(counts[2]);
    }
    // The cell of `value` along an axis: floor(value / size) clamped to the
    // cells, the floor taken by truncation since the quotient is not
    // negative there.
    int along(double value, int axis) const
    {
        const double cell = value / size;
        if (!(cell >= 0.0)) {
            return 0;
        }
        return cell >= counts[axis] ? counts[axis] - 1 : static_cast<int>(cell);
    }
    std::size_t index(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(counts[1]) + static_cast<std::size_t>(j))
            * static_cast<std::size_t>(counts[2])
            + static_cast<std::size_t>(k);
    }
    std::size_t cellOf(const Pore& pore) const { return index(along(pore.x, 0), along(pore.y, 1), along(pore.z, 2)); }

    // Calls visit(first, last) for every row of cells along z, cells first
    // to last (adjacent in index), that may hold a point within `reach` of
    // the pore: in each column of the square of half-side `reach` around it
    // that the ball meets, the cells the ball meets along z (a cell at the
    // edge of the box reaches on beyond it, since it holds the points
    // outside).
    template <typename Visit>
    void forEachRowNear(const Pore& pore, double reach, Visit visit) const
    {
        const double centre[3] = {pore.x, pore.y, pore.z};
        int low[2];
        int high[2];
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = along(centre[axis] - reach, axis);
            high[axis] = along(centre[axis] + reach, axis);
        }
        const double reachSquared = reach * reach * (1.0 + 1e-9);
        for (int i = low[0]; i <= high[0]; ++i) {
            const double gapX = gapAlong(centre[0], i, 0);
            for (int j = low[1]; j <= high[1]; ++j) {
                const double gapY = gapAlong(centre[1], j, 1);
                const double left = reachSquared - (gapX * gapX + gapY * gapY);
                if (left < 0.0) {
                    continue;
                }
                const double halfChord = std::sqrt(left);
                visit(index(i, j, along(centre[2] - halfChord, 2)), index(i, j, along(centre[2] + halfChord, 2)));
            }
        }
    }

    // Calls visit(cell) for every cell of forEachRowNear.
    template <typename Visit>
    void forEachNear(const Pore& pore, double reach, Visit visit) const
    {
        forEachRowNear(pore, reach, [&](std::size_t first, std::size_t last) {
            for (std::size_t cell = first; cell <= last; ++cell) {
                visit(cell);
            }
        });
    }

private:
    // How far `value` lies from cell `cell` along an axis (0 inside it).
    double gapAlong(double value, int cell, int axis) const
    {
        const double low = cell * size;
        const double high = (cell + 1) * size;
        if (cell > 0 && value < low) {
            return low - value;
        }
        if (cell < counts[axis] - 1 && value > high) {
            return value - high;
        }
        return 0.0;
    }

    double size = 1.0;
    int counts[3] = {1, 1, 1};
};

} // namespace eqnet

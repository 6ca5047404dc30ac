#include "network/PoreGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Parallel.h"
#include "network/NearestCandidates.h"

namespace eqnet {

namespace {

// Pores per cell on average: a query's nearest few then lie in the cube of
// its cell and the 26 around it.
constexpr double poresPerCell = 6.0;
constexpr std::int32_t mostSlabs = 1 << 16;

// The 26 cells around a cell: faces, then edges, then corners.
constexpr std::int32_t neighbourOffsets[26][3] = {
    {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1},
    {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 0, -1}, {1, 0, -1},
    {-1, 0, 1}, {1, 0, 1}, {0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 1},
    {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
};

// Work per chunk in the parallel steps of building the grid.
constexpr std::size_t pointsPerChunk = 1 << 15;

} // namespace

PoreGrid::PoreGrid(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads)
{
    std::vector<std::int32_t> held;
    held.reserve(positions.size());
    std::array<double, 3> low{INFINITY, INFINITY, INFINITY};
    std::array<double, 3> high{-INFINITY, -INFINITY, -INFINITY};
    for (const std::int32_t position : positions) {
        const Pore& pore = pores[static_cast<std::size_t>(position)];
        if (!finiteCentre(pore.x, pore.y, pore.z)) {
            continue;
        }
        held.push_back(position);
        const double centre[3] = {pore.x, pore.y, pore.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[static_cast<std::size_t>(axis)] = std::min(low[static_cast<std::size_t>(axis)], centre[axis]);
            high[static_cast<std::size_t>(axis)] = std::max(high[static_cast<std::size_t>(axis)], centre[axis]);
        }
    }
    chooseCells(low, high, held.size());
    sortIntoCells(pores, held, threads);
    measureSlabs();
}

// Cubic cells of about poresPerCell pores over the box of the centres; an
// axis along which all centres agree gets one slab. The cell size only
// decides the speed, never a result.
void PoreGrid::chooseCells(const std::array<double, 3>& low, const std::array<double, 3>& high, std::size_t count)
{
    origin = low;
    inverseCellSize = {0.0, 0.0, 0.0};
    slabs = {1, 1, 1};
    double volume = 1.0;
    int spreadAxes = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const double extent = high[axis] - low[axis];
        if (extent > 0.0 && std::isfinite(extent)) {
            volume *= extent;
            ++spreadAxes;
        }
    }
    const double cellsWanted = std::max(1.0, static_cast<double>(count) / poresPerCell);
    double cellSize = spreadAxes == 0 ? 0.0 : std::pow(volume / cellsWanted, 1.0 / spreadAxes);
    if (!(cellSize > 0.0) || !std::isfinite(cellSize)) {
        return; // one cell
    }
    for (int attempt = 0; attempt < 64; ++attempt, cellSize *= 2.0) {
        double cells = 1.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double extent = high[axis] - low[axis];
            const double across = extent > 0.0 && std::isfinite(extent) ? std::floor(extent / cellSize) + 1.0 : 1.0;
            slabs[axis] = static_cast<std::int32_t>(std::min(across, static_cast<double>(mostSlabs)));
            inverseCellSize[axis] = slabs[axis] > 1 ? 1.0 / cellSize : 0.0;
            cells *= slabs[axis];
        }
        if (cells <= 8.0 * cellsWanted + 8.0) {
            return;
        }
    }
    slabs = {1, 1, 1};
    inverseCellSize = {0.0, 0.0, 0.0};
}

// Non-decreasing in the coordinate, which is all that exactness needs.
std::int32_t PoreGrid::slabOf(int axis, double coordinate) const
{
    const auto a = static_cast<std::size_t>(axis);
    const double scaled = (coordinate - origin[a]) * inverseCellSize[a];
    if (!(scaled > 0.0)) {
        return 0;
    }
    if (scaled >= static_cast<double>(slabs[a] - 1)) {
        return slabs[a] - 1;
    }
    return static_cast<std::int32_t>(scaled);
}

// A stable counting sort by cell: pores of one cell stay in position order,
// whatever the number of threads.
void PoreGrid::sortIntoCells(const std::vector<Pore>& pores, const std::vector<std::int32_t>& held, int threads)
{
    const std::size_t cells = static_cast<std::size_t>(slabs[0]) * static_cast<std::size_t>(slabs[1])
                              * static_cast<std::size_t>(slabs[2]);
    std::vector<std::uint32_t> cellOf(held.size());
    parallelFor(held.size(), pointsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = pores[static_cast<std::size_t>(held[k])];
            const auto cx = static_cast<std::size_t>(slabOf(0, pore.x));
            const auto cy = static_cast<std::size_t>(slabOf(1, pore.y));
            const auto cz = static_cast<std::size_t>(slabOf(2, pore.z));
            cellOf[k] = static_cast<std::uint32_t>((cz * static_cast<std::size_t>(slabs[1]) + cy)
                                                       * static_cast<std::size_t>(slabs[0])
                                                   + cx);
        }
    });

    // One stretch of pores per worker; each counts its pores per cell, and
    // its pores of a cell go behind those of the stretches before it.
    const std::size_t workers = std::max<std::size_t>(1, parallelWorkers(held.size(), pointsPerChunk, threads));
    const std::size_t stretch = (held.size() + workers - 1) / workers;
    std::vector<std::vector<std::uint32_t>> next(workers, std::vector<std::uint32_t>(cells, 0));
    parallelFor(held.size(), stretch, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t>& counts = next[begin / stretch];
        for (std::size_t k = begin; k < end; ++k) {
            ++counts[cellOf[k]];
        }
    });
    cellStart.assign(cells + 1, 0);
    std::uint32_t total = 0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        cellStart[cell] = total;
        for (std::vector<std::uint32_t>& counts : next) {
            const std::uint32_t inStretch = counts[cell];
            counts[cell] = total;
            total += inStretch;
        }
    }
    cellStart[cells] = total;
    points.resize(held.size());
    parallelFor(held.size(), stretch, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t>& slot = next[begin / stretch];
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = pores[static_cast<std::size_t>(held[k])];
            points[slot[cellOf[k]]++] = Point{pore.x, pore.y, pore.z, pore.radius, held[k] + 1};
        }
    });
}

void PoreGrid::measureSlabs()
{
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto count = static_cast<std::size_t>(slabs[axis]);
        slabLow[axis].assign(count, INFINITY);
        slabHigh[axis].assign(count, -INFINITY);
    }
    std::size_t cell = 0;
    for (std::int32_t cz = 0; cz < slabs[2]; ++cz) {
        for (std::int32_t cy = 0; cy < slabs[1]; ++cy) {
            for (std::int32_t cx = 0; cx < slabs[0]; ++cx, ++cell) {
                const std::int32_t index[3] = {cx, cy, cz};
                for (std::uint32_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                    const double centre[3] = {points[k].x, points[k].y, points[k].z};
                    for (std::size_t axis = 0; axis < 3; ++axis) {
                        const auto slab = static_cast<std::size_t>(index[axis]);
                        slabLow[axis][slab] = std::min(slabLow[axis][slab], centre[axis]);
                        slabHigh[axis][slab] = std::max(slabHigh[axis][slab], centre[axis]);
                    }
                }
            }
        }
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto count = static_cast<std::size_t>(slabs[axis]);
        lowFrom[axis] = slabLow[axis];
        highUpTo[axis] = slabHigh[axis];
        for (std::size_t slab = count - 1; slab-- > 0;) {
            lowFrom[axis][slab] = std::min(lowFrom[axis][slab], lowFrom[axis][slab + 1]);
        }
        for (std::size_t slab = 1; slab < count; ++slab) {
            highUpTo[axis][slab] = std::max(highUpTo[axis][slab], highUpTo[axis][slab - 1]);
        }
    }
}

std::vector<std::int32_t> PoreGrid::positionsInCellOrder() const
{
    std::vector<std::int32_t> positions(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        positions[k] = points[k].poreId - 1;
    }
    return positions;
}

// One query: the cube of cells around the query's cell grows by one cell on
// each side at a time, until the bound on everything outside it shows that
// nothing there can still be taken.
class PoreGrid::NearestSearch {
public:
    NearestSearch(const PoreGrid& searched, NearestCandidates& best) : grid(searched), candidates(best)
    {
        centre[0] = best.x;
        centre[1] = best.y;
        centre[2] = best.z;
        for (int axis = 0; axis < 3; ++axis) {
            home[axis] = grid.slabOf(axis, centre[axis]);
        }
    }

    void run()
    {
        for (std::int32_t ring = 0;; ++ring) {
            visitShell(ring);
            double beyond = 0.0;
            if (!boundBeyond(ring, beyond) || !candidates.worthVisitingSquared(beyond)) {
                return;
            }
        }
    }

private:
    double slabGap(int axis, std::int32_t slab) const
    {
        const auto a = static_cast<std::size_t>(axis);
        const auto s = static_cast<std::size_t>(slab);
        return gapTo(centre[axis], grid.slabLow[a][s], grid.slabHigh[a][s]);
    }

    // The cells at Chebyshev distance `ring` from the home cell. The 26
    // around it go nearest first (faces, edges, corners), so that the limit
    // tightens early.
    void visitShell(std::int32_t ring)
    {
        if (ring == 0) {
            visitCell(home[0], home[1], home[2]);
            return;
        }
        if (ring == 1) {
            for (const auto& offset : neighbourOffsets) {
                const std::int32_t cx = home[0] + offset[0];
                const std::int32_t cy = home[1] + offset[1];
                const std::int32_t cz = home[2] + offset[2];
                if (cx >= 0 && cy >= 0 && cz >= 0 && cx < grid.slabs[0] && cy < grid.slabs[1] && cz < grid.slabs[2]) {
                    visitCell(cx, cy, cz);
                }
            }
            return;
        }
        const std::int32_t zFirst = std::max(home[2] - ring, 0);
        const std::int32_t zLast = std::min(home[2] + ring, grid.slabs[2] - 1);
        const std::int32_t yFirst = std::max(home[1] - ring, 0);
        const std::int32_t yLast = std::min(home[1] + ring, grid.slabs[1] - 1);
        const std::int32_t xFirst = std::max(home[0] - ring, 0);
        const std::int32_t xLast = std::min(home[0] + ring, grid.slabs[0] - 1);
        for (std::int32_t cz = zFirst; cz <= zLast; ++cz) {
            const double gz = slabGap(2, cz);
            if (!candidates.worthVisitingSquared(gz * gz)) {
                continue;
            }
            for (std::int32_t cy = yFirst; cy <= yLast; ++cy) {
                const double gy = slabGap(1, cy);
                if (!candidates.worthVisitingSquared(gz * gz + gy * gy)) {
                    continue;
                }
                if (cz - home[2] == ring || home[2] - cz == ring || cy - home[1] == ring || home[1] - cy == ring) {
                    for (std::int32_t cx = xFirst; cx <= xLast; ++cx) {
                        visitCell(cx, cy, cz);
                    }
                } else {
                    if (home[0] - ring >= 0) {
                        visitCell(home[0] - ring, cy, cz);
                    }
                    if (home[0] + ring < grid.slabs[0]) {
                        visitCell(home[0] + ring, cy, cz);
                    }
                }
            }
        }
    }

    void visitCell(std::int32_t cx, std::int32_t cy, std::int32_t cz)
    {
        const double gx = slabGap(0, cx);
        const double gy = slabGap(1, cy);
        const double gz = slabGap(2, cz);
        if (!candidates.worthVisitingSquared((gz * gz + gx * gx) + gy * gy)) {
            return;
        }
        const std::size_t cell =
            (static_cast<std::size_t>(cz) * static_cast<std::size_t>(grid.slabs[1]) + static_cast<std::size_t>(cy))
                * static_cast<std::size_t>(grid.slabs[0])
            + static_cast<std::size_t>(cx);
        const Point* first = grid.points.data() + grid.cellStart[cell];
        candidates.scan(first, grid.points.data() + grid.cellStart[cell + 1]);
    }

    // The square of a bound on the distance to every pore outside the cube
    // of half-width `ring`: such a pore lies beyond the cube along some
    // axis. False when the cube covers the whole grid.
    bool boundBeyond(std::int32_t ring, double& squaredBound) const
    {
        double gap = INFINITY;
        bool anyBeyond = false;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::int32_t above = home[axis] + ring + 1;
            const std::int32_t below = home[axis] - ring - 1;
            if (above < grid.slabs[axis]) {
                anyBeyond = true;
                gap = std::min(gap, std::max(grid.lowFrom[axis][static_cast<std::size_t>(above)] - centre[axis], 0.0));
            }
            if (below >= 0) {
                anyBeyond = true;
                gap = std::min(gap, std::max(centre[axis] - grid.highUpTo[axis][static_cast<std::size_t>(below)], 0.0));
            }
        }
        squaredBound = gap * gap;
        return anyBeyond;
    }

    const PoreGrid& grid;
    NearestCandidates& candidates;
    double centre[3];
    std::int32_t home[3];
};

void PoreGrid::nearestAfter(const Pore& pore, double radius, const NeighbourCandidate& after, std::size_t count,
                            std::vector<NeighbourCandidate>& result) const
{
    NearestCandidates candidates(pore, radius, after, count, result);
    if (count == 0 || points.empty() || !finiteCentre(pore.x, pore.y, pore.z)) {
        return; // from a non-finite centre every distance is NaN or infinite
    }
    NearestSearch(*this, candidates).run();
}

} // namespace eqnet

#include "network/PoreGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/LargeArrays.h"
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
    {-1, 0, 0},   {1, 0, 0},   {0, -1, 0},  {0, 1, 0},  {0, 0, -1},  {0, 0, 1},   {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0},
    {1, 1, 0},    {-1, 0, -1}, {1, 0, -1},  {-1, 0, 1}, {1, 0, 1},   {0, -1, -1}, {0, 1, -1},  {0, -1, 1}, {0, 1, 1},
    {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1},  {-1, 1, 1},  {1, 1, 1},
};

// Fewest pores per thread in the parallel steps of building the grid.
constexpr std::size_t pointsPerStretch = 1 << 14;
constexpr std::size_t cellsPerBlock = 1 << 12;

} // namespace

PoreGrid::PoreGrid(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads)
{
    const Stretches parts = stretchesOf(positions.size(), threads, pointsPerStretch);
    // The box of the finite centres, from one box per stretch.
    struct Box {
        std::array<double, 3> low{INFINITY, INFINITY, INFINITY};
        std::array<double, 3> high{-INFINITY, -INFINITY, -INFINITY};
        std::size_t finite = 0;
    };
    std::vector<Box> boxes(parts.count);
    parallelFor(positions.size(), parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        Box& box = boxes[begin / parts.size];
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = pores[static_cast<std::size_t>(positions[k])];
            if (!detail::finiteCentre(pore.x, pore.y, pore.z)) {
                continue;
            }
            ++box.finite;
            const std::array<double, 3> centre{pore.x, pore.y, pore.z};
            for (std::size_t axis = 0; axis < 3; ++axis) {
                box.low[axis] = std::min(box.low[axis], centre[axis]);
                box.high[axis] = std::max(box.high[axis], centre[axis]);
            }
        }
    });
    Box all;
    for (const Box& box : boxes) {
        all.finite += box.finite;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            all.low[axis] = std::min(all.low[axis], box.low[axis]);
            all.high[axis] = std::max(all.high[axis], box.high[axis]);
        }
    }
    chooseCells(all.low, all.high, all.finite);
    sortIntoCells(pores, positions, threads);
    measureSlabs(threads);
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
    // Rounding the cells per axis up can add many cells along thin axes;
    // larger cells until the count is close to the one wanted.
    for (int attempt = 0; attempt < 256; ++attempt, cellSize *= 1.25) {
        double cells = 1.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const double extent = high[axis] - low[axis];
            const double across = extent > 0.0 && std::isfinite(extent) ? std::floor(extent / cellSize) + 1.0 : 1.0;
            slabs[axis] = static_cast<std::int32_t>(std::min(across, static_cast<double>(mostSlabs)));
            inverseCellSize[axis] = slabs[axis] > 1 ? 1.0 / cellSize : 0.0;
            cells *= slabs[axis];
        }
        if (cells <= 2.0 * cellsWanted + 8.0) {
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

std::size_t PoreGrid::cellCount() const
{
    return static_cast<std::size_t>(slabs[0]) * static_cast<std::size_t>(slabs[1]) * static_cast<std::size_t>(slabs[2]);
}

std::size_t PoreGrid::cellAt(std::int32_t cx, std::int32_t cy, std::int32_t cz) const
{
    return (static_cast<std::size_t>(cz) * static_cast<std::size_t>(slabs[1]) + static_cast<std::size_t>(cy))
        * static_cast<std::size_t>(slabs[0])
        + static_cast<std::size_t>(cx);
}

// Where each stretch's pores of each cell go: turns each stretch's count
// per cell into the place of its first pore there, and sets the cells'
// starts and the point count. Cells go in blocks: first the pores per
// block, then the places within each block.
void PoreGrid::placeStretchesInCells(std::vector<std::vector<std::uint32_t>>& next, int threads)
{
    const std::size_t cells = cellCount();
    reserveLarge(cellStart, cells + 1);
    cellStart.assign(cells + 1, 0);
    const Stretches blocks = stretchesOf(cells, threads, cellsPerBlock);
    std::vector<std::uint32_t> blockStart(blocks.count + 1, 0);
    parallelFor(cells, blocks.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t inBlock = 0;
        for (const std::vector<std::uint32_t>& counts : next) {
            for (std::size_t cell = begin; cell < end; ++cell) {
                inBlock += counts[cell];
            }
        }
        blockStart[begin / blocks.size + 1] = inBlock;
    });
    for (std::size_t block = 0; block < blocks.count; ++block) {
        blockStart[block + 1] += blockStart[block];
    }
    parallelFor(cells, blocks.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t place = blockStart[begin / blocks.size];
        for (std::size_t cell = begin; cell < end; ++cell) {
            cellStart[cell] = place;
            for (std::vector<std::uint32_t>& counts : next) {
                const std::uint32_t inStretch = counts[cell];
                counts[cell] = place;
                place += inStretch;
            }
        }
    });
    pointCount = blockStart[blocks.count];
    cellStart[cells] = static_cast<std::uint32_t>(pointCount);
}

// A stable counting sort by cell: the pores of one cell stay in the order
// of `positions`, whatever the number of threads. Each stretch counts its
// pores per cell; its pores of a cell go behind those of the stretches
// before it.
void PoreGrid::sortIntoCells(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads)
{
    constexpr std::uint32_t noCell = std::numeric_limits<std::uint32_t>::max();
    const std::size_t cells = cellCount();
    const Stretches parts = stretchesOf(positions.size(), threads, pointsPerStretch);
    const auto cellOf = std::make_unique_for_overwrite<std::uint32_t[]>(positions.size());
    adviseHugePages(cellOf.get(), positions.size() * sizeof(std::uint32_t));
    std::vector<std::vector<std::uint32_t>> next(parts.count);
    parallelFor(positions.size(), parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t>& counts = next[begin / parts.size];
        counts.assign(cells, 0);
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = pores[static_cast<std::size_t>(positions[k])];
            if (!detail::finiteCentre(pore.x, pore.y, pore.z)) {
                cellOf[k] = noCell;
                continue;
            }
            const auto cell
                = static_cast<std::uint32_t>(cellAt(slabOf(0, pore.x), slabOf(1, pore.y), slabOf(2, pore.z)));
            cellOf[k] = cell;
            ++counts[cell];
        }
    });
    placeStretchesInCells(next, threads);
    // Left uninitialised: every place is written once, by the stretch whose
    // pore goes there, so the pages are first touched in parallel.
    points = std::make_unique_for_overwrite<PoreSphere[]>(pointCount);
    adviseHugePages(points.get(), pointCount * sizeof(PoreSphere));
    parallelFor(positions.size(), parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t>& slot = next[begin / parts.size];
        for (std::size_t k = begin; k < end; ++k) {
            if (cellOf[k] == noCell) {
                continue;
            }
            const Pore& pore = pores[static_cast<std::size_t>(positions[k])];
            points[slot[cellOf[k]]++] = PoreSphere{pore.x, pore.y, pore.z, pore.radius, positions[k] + 1};
        }
    });
}

// The exact extent of every slab, from one set of slabs per stretch of cells.
void PoreGrid::measureSlabs(int threads)
{
    using Extents = std::array<std::vector<double>, 3>;
    const auto fresh = [this](double value) {
        Extents extents;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            extents[axis].assign(static_cast<std::size_t>(slabs[axis]), value);
        }
        return extents;
    };
    const std::size_t cells = cellCount();
    const Stretches parts = stretchesOf(cells, threads, pointsPerStretch / 8);
    std::vector<Extents> lows(parts.count);
    std::vector<Extents> highs(parts.count);
    parallelFor(cells, parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        Extents& low = lows[begin / parts.size];
        Extents& high = highs[begin / parts.size];
        low = fresh(INFINITY);
        high = fresh(-INFINITY);
        for (std::size_t cell = begin; cell < end; ++cell) {
            const auto sx = static_cast<std::size_t>(slabs[0]);
            const auto sy = static_cast<std::size_t>(slabs[1]);
            const std::array<std::size_t, 3> index{cell % sx, (cell / sx) % sy, cell / (sx * sy)};
            for (std::uint32_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                const std::array<double, 3> centre{points[k].x, points[k].y, points[k].z};
                for (std::size_t axis = 0; axis < 3; ++axis) {
                    low[axis][index[axis]] = std::min(low[axis][index[axis]], centre[axis]);
                    high[axis][index[axis]] = std::max(high[axis][index[axis]], centre[axis]);
                }
            }
        }
    });
    slabLow = fresh(INFINITY);
    slabHigh = fresh(-INFINITY);
    for (std::size_t part = 0; part < parts.count; ++part) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            for (std::size_t slab = 0; slab < slabLow[axis].size(); ++slab) {
                slabLow[axis][slab] = std::min(slabLow[axis][slab], lows[part][axis][slab]);
                slabHigh[axis][slab] = std::max(slabHigh[axis][slab], highs[part][axis][slab]);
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
        return detail::gapTo(centre[axis], grid.slabLow[a][s], grid.slabHigh[a][s]);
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

    // A cell's pores stand in id order, so those after the query pore are
    // the cell's last ones.
    void visitCell(std::int32_t cx, std::int32_t cy, std::int32_t cz)
    {
        const std::size_t cell = grid.cellAt(cx, cy, cz);
        const PoreSphere* first = grid.points.get() + grid.cellStart[cell];
        const PoreSphere* last = grid.points.get() + grid.cellStart[cell + 1];
        if (first == last || (last - 1)->poreId <= candidates.queryId) {
            return;
        }
        const double gx = slabGap(0, cx);
        const double gy = slabGap(1, cy);
        const double gz = slabGap(2, cz);
        if (!candidates.worthVisitingSquared((gz * gz + gx * gx) + gy * gy)) {
            return;
        }
        while (first->poreId <= candidates.queryId) {
            ++first;
        }
        candidates.scan(first, last);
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
                            std::vector<NeighbourCandidate>& result, const std::uint8_t* onlyOpen) const
{
    const PoreSphere query{pore.x, pore.y, pore.z, pore.radius, pore.id};
    NearestCandidates candidates(query, radius, after, count, result, onlyOpen);
    if (count == 0 || pointCount == 0 || !detail::finiteCentre(pore.x, pore.y, pore.z)) {
        return; // from a non-finite centre every distance is NaN or infinite
    }
    NearestSearch(*this, candidates).run();
}

void PoreGrid::nearestAfterHeld(std::size_t k, double radius, const NeighbourCandidate& after, std::size_t count,
                                std::vector<NeighbourCandidate>& result) const
{
    NearestCandidates candidates(points[k], radius, after, count, result);
    if (count > 0) {
        NearestSearch(*this, candidates).run(); // pores held have finite centres
    }
}

} // namespace eqnet

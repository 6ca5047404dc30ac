#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "network/NearestCandidates.h"
#include "network/Network.h"

namespace eqnet {

// The pores of a fixed set in the cells of a regular grid, a few to a cell,
// for the connection's nearest-pore questions, asked by many threads at
// once: results come in exactly the order of NeighbourCandidate, by
// distance, then by id, where the distance is computed as the connection
// computes it, sqrt((dz·dz + dx·dx) + dy·dy) with d = other - query. Pores
// cannot be removed: a grid is made for one set and dropped.
//
// Exactness does not rest on the cell arithmetic: each slab of cells along
// an axis keeps the exact lowest and highest coordinate of its pores, and
// the bounds that prune cells are formed from those with the operations of
// the distance itself, so they never exceed the distance of a pore inside.
// Placement spreads pores evenly, which is what a regular grid suits.
class PoreGrid {
public:
    // Takes the pores at the given positions; those with a non-finite
    // centre are left out (their distances are never within a radius).
    PoreGrid(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads);

    // The number of pores held. They are held cell after cell: nearby pores
    // stand together, so queries made in this order share what they read.
    std::size_t size() const { return pointCount; }

    // The next `count` pores held that come after `pore` in id order, lie
    // within `radius` of it, leave a gap of at least 0 between the two
    // spheres, (distance - pore radius) - other radius, and come after
    // `after` in (distance, id) order; sorted in that order (fewer when
    // there are no more). With `onlyOpen`, only pores whose entry there (by
    // position) is not 0 count.
    void nearestAfter(const Pore& pore, double radius, const NeighbourCandidate& after, std::size_t count,
                      std::vector<NeighbourCandidate>& result, const std::uint8_t* onlyOpen = nullptr) const;
    // The same for the k-th pore held in cell order, read from the grid.
    void nearestAfterHeld(std::size_t k, double radius, const NeighbourCandidate& after, std::size_t count,
                          std::vector<NeighbourCandidate>& result) const;
    // The position of the k-th pore held in cell order.
    std::int32_t positionOfHeld(std::size_t k) const { return points[k].poreId - 1; }

private:
    class NearestSearch;

    // The slab of cells along `axis` that holds the coordinate.
    std::int32_t slabOf(int axis, double coordinate) const;
    void chooseCells(const std::array<double, 3>& low, const std::array<double, 3>& high, std::size_t count);
    std::size_t cellCount() const;
    std::size_t cellAt(std::int32_t cx, std::int32_t cy, std::int32_t cz) const;
    void sortIntoCells(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads);
    void placeStretchesInCells(std::vector<std::vector<std::uint32_t>>& next, int threads);
    void measureSlabs(int threads);

    std::array<double, 3> origin{};
    std::array<double, 3> inverseCellSize{};
    std::array<std::int32_t, 3> slabs{1, 1, 1}; // cells along x, y, z; x runs fastest
    std::unique_ptr<PoreSphere[]> points; // cell after cell
    std::size_t pointCount = 0;
    std::vector<std::uint32_t> cellStart; // points of cell c: [cellStart[c], cellStart[c+1])
    // Per axis and slab: the exact lowest and highest coordinate of its
    // pores (infinite for an empty slab), and the lowest from a slab on and
    // the highest up to a slab, for the bound on all cells beyond a cube.
    std::array<std::vector<double>, 3> slabLow;
    std::array<std::vector<double>, 3> slabHigh;
    std::array<std::vector<double>, 3> lowFrom;
    std::array<std::vector<double>, 3> highUpTo;
};

} // namespace eqnet

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// The pores of a fixed set in the cells of a regular grid, a few to a cell,
// for nearest-pore questions asked by many threads at once. It answers the
// question of OpenPoreIndex::nearestAfter (later pores in id order, within
// the radius, not overlapping, after a given candidate) with the same exact
// order, but pores cannot be removed: it is made for one set and dropped.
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

    // The pores held, as positions, cell after cell: nearby pores stand
    // together, so queries made in this order share what they read.
    std::vector<std::int32_t> positionsInCellOrder() const;

    // As OpenPoreIndex::nearestAfter, over the pores held.
    void nearestAfter(const Pore& pore, double radius, const NeighbourCandidate& after, std::size_t count,
                      std::vector<NeighbourCandidate>& result) const;

private:
    class NearestSearch;

    struct Point {
        double x;
        double y;
        double z;
        double radius;
        std::int32_t poreId;
    };

    // The slab of cells along `axis` that holds the coordinate.
    std::int32_t slabOf(int axis, double coordinate) const;
    void chooseCells(const std::array<double, 3>& low, const std::array<double, 3>& high, std::size_t count);
    void sortIntoCells(const std::vector<Pore>& pores, const std::vector<std::int32_t>& positions, int threads);
    void measureSlabs();

    std::array<double, 3> origin{};
    std::array<double, 3> inverseCellSize{};
    std::array<std::int32_t, 3> slabs{1, 1, 1}; // cells along x, y, z; x runs fastest
    std::vector<Point> points;                  // cell after cell
    std::vector<std::uint32_t> cellStart;       // points of cell c: [cellStart[c], cellStart[c+1])
    // Per axis and slab: the exact lowest and highest coordinate of its
    // pores (infinite for an empty slab), and the lowest from a slab on and
    // the highest up to a slab, for the bound on all cells beyond a cube.
    std::array<std::vector<double>, 3> slabLow;
    std::array<std::vector<double>, 3> slabHigh;
    std::array<std::vector<double>, 3> lowFrom;
    std::array<std::vector<double>, 3> highUpTo;
};

} // namespace eqnet

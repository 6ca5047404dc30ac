#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/StatisticsRows.h"
#include "network/PlacesInRowOrder.h"

namespace eqnet {

// Classes of pore size, and what the throat places of the sample
// ("throatEnds.txt") say about throats between them. A pore's class is the
// quantile band of its radius among the pore table's radii; a reservoir end
// is a class of its own, after the pore classes.
class SizeClasses {
public:
    // Quantile bands of the pore radii. So few that every pair of classes
    // holds many throats even in a sample of a thousand pores.
    static constexpr int poreClassCount = 4;

    SizeClasses() = default;
    SizeClasses(const std::vector<PoreDataRow>& poreRows, const PlacesInRowOrder& ends);
    // The classes alone, with every figure 0 until countPlaces gives them.
    SizeClasses(const std::vector<PoreDataRow>& poreRows, int threads);

    bool empty() const { return shares.empty(); }
    // 0 to poreClassCount - 1: the number of class bounds at or below the radius.
    int classOf(double radius) const;
    static constexpr int reservoirClass = poreClassCount;
    // The cell of an unordered pair of classes (either may be the reservoir's).
    static std::size_t cellOf(int a, int b);
    static constexpr std::size_t cellCount = (poreClassCount + 1) * (poreClassCount + 2) / 2;
    // The cell of a recorded throat place.
    std::size_t cellOf(const ThroatEndRow& row) const;

    // Share of the sample's interior throats that join pores of classes a
    // and b (unordered; the shares of all pairs add up to 1).
    double interiorShare(int a, int b) const { return shares[cellOf(a, b)]; }
    // Mean centre distance of the sample's interior throats between classes
    // a and b (all interior throats' where none joins them; 0 without any).
    double meanDistance(int a, int b) const { return distances[index(a, b)]; }
    // Relative weight of a partner of class b at `distance` from a pore of
    // class a: the sample's count of interior throats between the classes in
    // the distance band (half a throat added to every band) over the band's
    // shell volume, so that a draw among candidates spread evenly in space
    // gives the sample's distances. Bands are a quarter of the mean centre
    // distance wide; beyond the last band, its weight.
    double distanceWeight(int a, int b, double distance) const;
    static constexpr int distanceBands = 16;
    // The parts of distanceWeight: the width of its bands (0 when every
    // distance weighs 1), the band of a distance over that width (`along`:
    // the distance divided by the width), and the weight of a band.
    double distanceBandWidth() const { return bandWeights.empty() || !(bandWidth > 0.0) ? 0.0 : bandWidth; }
    static std::size_t bandAlong(double along)
    {
        return static_cast<std::size_t>(along >= 0.0 ? std::min(along, distanceBands - 1.0) : 0.0);
    }
    double bandWeight(int a, int b, std::size_t band) const { return bandWeights[index(a, b) * distanceBands + band]; }
    // Slab width of each pore class: `width` times the mean face distance of
    // the boundary throats of the class over that of all boundary throats
    // (`width` for a class without any, and for all without any at all).
    std::vector<double> slabWidths(const PlacesInRowOrder& ends, double width) const;

    // What the figures read of the places, gathered once: each row's class
    // pair (a · poreClassCount + b, or notCounted unless interior with a
    // finite distance) and distance, and the rows of each pair in each chunk
    // of rowsPerChunk rows.
    struct InteriorPlaces {
        std::vector<std::uint8_t> pair;
        std::vector<double> distance;
        std::vector<std::uint32_t> chunkCounts;
        std::size_t rowsPerChunk() const;
    };
    static constexpr std::uint8_t notCounted = 0xFF;
    // The pair of a cell of two pore classes (the smaller class first);
    // notCounted for a cell with a reservoir.
    static std::uint8_t pairOfCell(std::size_t cell);
    // The figures of the places (see the constructor from the places).
    void countPlaces(const InteriorPlaces& places, int threads);

private:
    InteriorPlaces interiorPlacesOf(const PlacesInRowOrder& ends) const;
    void fillBandWeights(const InteriorPlaces& places, double meanOfAll, int threads);
    static std::size_t index(int a, int b)
    {
        return static_cast<std::size_t>(a) * poreClassCount + static_cast<std::size_t>(b);
    }

    std::vector<double> bounds; // poreClassCount - 1 radii, ascending
    std::vector<double> shares; // by cell; 0 for the cells of a reservoir
    std::vector<double> distances; // poreClassCount², symmetric
    double bandWidth = 0.0;
    std::vector<double> bandWeights; // poreClassCount² × distanceBands
};

} // namespace eqnet

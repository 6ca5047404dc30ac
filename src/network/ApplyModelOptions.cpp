#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// The boundary slab is this share of the mean throat total length: a pore
// whose centre lies within half a typical throat of the face would have
// neighbours beyond it, and the reservoir stands in for them.
constexpr double slabShareOfThroatLength = 0.5;

// The largest finite total length and radius of the throat rows (each 0
// without any above 0), in one pass: each chunk's largest on the threads,
// then the largest of those, the same values in any order.
struct Largest {
    double totalLength = 0.0;
    double radius = 0.0;
};

Largest largestOf(const std::vector<ThroatDataRow>& rows, int threads)
{
    constexpr std::size_t rowsPerChunk = std::size_t{1} << 16;
    std::vector<Largest> largest((rows.size() + rowsPerChunk - 1) / rowsPerChunk);
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        Largest& own = largest[begin / rowsPerChunk];
        for (std::size_t k = begin; k < end; ++k) {
            if (std::isfinite(rows[k].totalLength)) {
                own.totalLength = std::max(own.totalLength, rows[k].totalLength);
            }
            if (std::isfinite(rows[k].radius)) {
                own.radius = std::max(own.radius, rows[k].radius);
            }
        }
    });
    Largest all;
    for (const Largest& chunk : largest) {
        all.totalLength = std::max(all.totalLength, chunk.totalLength);
        all.radius = std::max(all.radius, chunk.radius);
    }
    return all;
}

// Mean pore side length over the throat ends: each pore's length weighted
// by its coordination number, since a pore of coordination z is the end of
// z throats. Pores without connections (or a negative count) weigh nothing.
double meanPoreSideLength(const std::vector<PoreDataRow>& rows)
{
    double weighted = 0.0;
    double weights = 0.0;
    for (const PoreDataRow& row : rows) {
        if (row.coordinationNumber > 0 && std::isfinite(row.length)) {
            weighted += row.coordinationNumber * row.length;
            weights += row.coordinationNumber;
        }
    }
    return weights > 0.0 ? weighted / weights : 0.0;
}

// The means the model options take from the tables, each a sum over the
// rows in their order: the throat table's total length and length in one
// pass and the pore sides in another, the two passes on two threads where
// there are.
struct TableMeans {
    double totalLength = 0.0;
    double length = 0.0;
    double poreSide = 0.0;
};

TableMeans tableMeans(const std::vector<PoreDataRow>& poreRows, const std::vector<ThroatDataRow>& throatRows,
                      bool poreSides, int threads)
{
    TableMeans means;
    parallelFor(poreSides ? 2 : 1, 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t pass = begin; pass < end; ++pass) {
            if (pass == 1) {
                means.poreSide = meanPoreSideLength(poreRows);
                continue;
            }
            double totalSum = 0.0;
            double lengthSum = 0.0;
            std::int64_t totals = 0;
            std::int64_t lengths = 0;
            for (const ThroatDataRow& row : throatRows) {
                if (std::isfinite(row.totalLength)) {
                    totalSum += row.totalLength;
                    ++totals;
                }
                if (std::isfinite(row.length)) {
                    lengthSum += row.length;
                    ++lengths;
                }
            }
            means.totalLength = totals > 0 ? totalSum / static_cast<double>(totals) : 0.0;
            means.length = lengths > 0 ? lengthSum / static_cast<double>(lengths) : 0.0;
        }
    });
    return means;
}

// What the size classes count of the rows, read from each row's cell and
// kept place (see SizeClasses::InteriorPlaces).
SizeClasses::InteriorPlaces keptInteriorPlaces(const NetworkGenerator& network, int threads)
{
    constexpr std::size_t pairs = SizeClasses::poreClassCount * SizeClasses::poreClassCount;
    std::uint8_t pairOf[SizeClasses::cellCount];
    for (std::size_t cell = 0; cell < SizeClasses::cellCount; ++cell) {
        pairOf[cell] = SizeClasses::pairOfCell(cell);
    }
    const std::size_t rows = network.rowPlaceCells.size();
    SizeClasses::InteriorPlaces places;
    fillLarge(places.pair, rows, std::uint8_t{0}, threads);
    fillLarge(places.distance, rows, 0.0, threads);
    const std::size_t perChunk = places.rowsPerChunk();
    places.chunkCounts.assign((rows + perChunk - 1) / perChunk * pairs, 0);
    parallelFor(rows, perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t* counts = places.chunkCounts.data() + begin / perChunk * pairs;
        for (std::size_t r = begin; r < end; ++r) {
            const double distance = network.placeOfRow(r).distance;
            const std::uint8_t cell = network.rowPlaceCells[r];
            places.distance[r] = distance;
            const bool counted = (cell & NetworkGenerator::boundaryRowBit) == 0 && std::isfinite(distance);
            places.pair[r] = counted ? pairOf[cell] : SizeClasses::notCounted;
            if (counted) {
                ++counts[pairOf[cell]];
            }
        }
    });
    return places;
}

} // namespace

double meanConduitLengthOf(const std::vector<PoreDataRow>& poreRows, const std::vector<ThroatDataRow>& throatRows)
{
    const TableMeans means = tableMeans(poreRows, throatRows, true, 1);
    return means.length + 2.0 * means.poreSide;
}

void NetworkGenerator::applyModelOptions(const ModelOptions& modelOptions, int threads)
{
    model = modelOptions;
    const TableMeans means = model.boundaryFromData || model.reachCoordination
        ? tableMeans(poreData, throatData, model.reachCoordination, threads)
        : TableMeans{};
    const Largest largest
        = model.fixedSearchRadius || model.boundaryFromData ? largestOf(throatData, threads) : Largest{};
    if (model.fixedSearchRadius) {
        // No throat of the sample joins pores farther apart than its longest
        // throat, and the longest row stays the same however many rows are
        // drawn from the sample: a radius in metres that does not grow with
        // the box.
        fixedSearchRadius = largest.totalLength;
    }
    if (model.boundaryFromData) {
        boundaryWidth = slabShareOfThroatLength * means.totalLength;
        // A reservoir is as wide as any throat: a boundary throat is limited
        // by its pore alone.
        reservoirPoreRadius = largest.radius;
    }
    if (model.reachCoordination) {
        meanConduitLength = means.length + 2.0 * means.poreSide;
    }
    // With the rows' cells and places kept, the figures of the classes are
    // counted from those, not from another pass over the places.
    bool countKept = model.rowsFromEnds && model.lengthsFromEnds && throatEnds.size() == throatData.size();
    if (model.readsThroatEnds() && !throatEnds.empty()) {
        sizeClasses = countKept ? SizeClasses(poreData, threads) : SizeClasses(poreData, throatPlaces(threads));
        if (model.boundaryFromEnds) {
            classSlabWidths = sizeClasses.slabWidths(throatPlaces(threads), boundaryWidth);
        }
    } else {
        countKept = false;
    }
    keepRowPlaces(threads);
    if (countKept) {
        sizeClasses.countPlaces(keptInteriorPlaces(*this, threads), threads);
    }
}

} // namespace eqnet

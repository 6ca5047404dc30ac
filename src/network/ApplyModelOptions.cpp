#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/Parallel.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// The boundary slab is this share of the mean throat total length: a pore
// whose centre lies within half a typical throat of the face would have
// neighbours beyond it, and the reservoir stands in for them.
constexpr double slabShareOfThroatLength = 0.5;

// Mean of the finite values of one field of the rows, in row order; 0
// without any.
template <typename Row, typename Field>
double meanOf(const std::vector<Row>& rows, Field field)
{
    double sum = 0.0;
    std::int64_t count = 0;
    for (const Row& row : rows) {
        const double value = field(row);
        if (std::isfinite(value)) {
            sum += value;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Largest finite value of one field of the rows; 0 without any above 0.
// Each chunk's largest on the threads, then the largest of those: the same
// value in any order.
template <typename Row, typename Field>
double largestOf(const std::vector<Row>& rows, Field field, int threads)
{
    constexpr std::size_t rowsPerChunk = std::size_t{1} << 16;
    std::vector<double> largest((rows.size() + rowsPerChunk - 1) / rowsPerChunk, 0.0);
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        double& own = largest[begin / rowsPerChunk];
        for (std::size_t k = begin; k < end; ++k) {
            const double value = field(rows[k]);
            if (std::isfinite(value)) {
                own = std::max(own, value);
            }
        }
    });
    double all = 0.0;
    for (const double value : largest) {
        all = std::max(all, value);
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

} // namespace

double meanConduitLengthOf(const std::vector<PoreDataRow>& poreRows, const std::vector<ThroatDataRow>& throatRows)
{
    const double throatLength = meanOf(throatRows, [](const ThroatDataRow& row) { return row.length; });
    return throatLength + 2.0 * meanPoreSideLength(poreRows);
}

void NetworkGenerator::applyModelOptions(const ModelOptions& modelOptions, int threads)
{
    model = modelOptions;
    if (model.fixedSearchRadius) {
        // No throat of the sample joins pores farther apart than its longest
        // throat, and the longest row stays the same however many rows are
        // drawn from the sample: a radius in metres that does not grow with
        // the box.
        fixedSearchRadius = largestOf(
            throatData, [](const ThroatDataRow& row) { return row.totalLength; }, threads);
    }
    if (model.boundaryFromData) {
        boundaryWidth
            = slabShareOfThroatLength * meanOf(throatData, [](const ThroatDataRow& row) { return row.totalLength; });
        // A reservoir is as wide as any throat: a boundary throat is limited
        // by its pore alone.
        reservoirPoreRadius = largestOf(
            throatData, [](const ThroatDataRow& row) { return row.radius; }, threads);
    }
    if (model.reachCoordination) {
        meanConduitLength = meanConduitLengthOf(poreData, throatData);
    }
    if (model.readsThroatEnds() && !throatEnds.empty()) {
        sizeClasses = SizeClasses(poreData, throatPlaces(threads));
        if (model.boundaryFromEnds) {
            classSlabWidths = sizeClasses.slabWidths(throatPlaces(threads), boundaryWidth);
        }
    }
    keepRowPlaces(threads);
}

} // namespace eqnet

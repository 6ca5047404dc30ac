#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// The boundary slab is this share of the mean throat total length: a pore
// whose centre lies within half a typical throat of the face would have
// neighbours beyond it, and the reservoir stands in for them.
constexpr double slabShareOfThroatLength = 0.5;

// A running mean of finite values, summed in the order they come; 0
// without any.
struct FiniteMean {
    double sum = 0.0;
    std::int64_t count = 0;

    void add(double value)
    {
        if (std::isfinite(value)) {
            sum += value;
            ++count;
        }
    }
    double mean() const { return count > 0 ? sum / static_cast<double>(count) : 0.0; }
};

// The largest finite value seen; 0 without any above 0.
struct FiniteLargest {
    double largest = 0.0;

    void add(double value)
    {
        if (std::isfinite(value)) {
            largest = std::max(largest, value);
        }
    }
};

// What the model options read of the throat table, in one pass over its
// rows in order.
struct ThroatTableFigures {
    FiniteMean length;
    FiniteMean totalLength;
    FiniteLargest largestTotalLength;
    FiniteLargest largestRadius;

    explicit ThroatTableFigures(const std::vector<ThroatDataRow>& rows)
    {
        for (const ThroatDataRow& row : rows) {
            length.add(row.length);
            totalLength.add(row.totalLength);
            largestTotalLength.add(row.totalLength);
            largestRadius.add(row.radius);
        }
    }
};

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
    FiniteMean throatLength;
    for (const ThroatDataRow& row : throatRows) {
        throatLength.add(row.length);
    }
    return throatLength.mean() + 2.0 * meanPoreSideLength(poreRows);
}

namespace {

// The model's values taken from the throat table (and the pore table's
// side lengths), all in one pass over the throat table.
void resolveFromThroatTable(NetworkGenerator& network)
{
    const ThroatTableFigures table(network.throatData);
    if (network.model.fixedSearchRadius) {
        // No throat of the sample joins pores farther apart than its longest
        // throat, and the longest row stays the same however many rows are
        // drawn from the sample: a radius in metres that does not grow with
        // the box.
        network.fixedSearchRadius = table.largestTotalLength.largest;
    }
    if (network.model.boundaryFromData) {
        network.boundaryWidth = slabShareOfThroatLength * table.totalLength.mean();
        // A reservoir is as wide as any throat: a boundary throat is limited
        // by its pore alone.
        network.reservoirPoreRadius = table.largestRadius.largest;
    }
    if (network.model.reachCoordination) {
        network.meanConduitLength = table.length.mean() + 2.0 * meanPoreSideLength(network.poreData);
    }
}

} // namespace

void NetworkGenerator::applyModelOptions(const ModelOptions& modelOptions, int threads)
{
    model = modelOptions;
    if (model.fixedSearchRadius || model.boundaryFromData || model.reachCoordination) {
        resolveFromThroatTable(*this);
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

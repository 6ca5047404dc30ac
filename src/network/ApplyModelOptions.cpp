#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/ReleaseMemory.h"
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
template <typename Row, typename Field>
double largestOf(const std::vector<Row>& rows, Field field)
{
    double largest = 0.0;
    for (const Row& row : rows) {
        const double value = field(row);
        if (std::isfinite(value)) {
            largest = std::max(largest, value);
        }
    }
    return largest;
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
        fixedSearchRadius = largestOf(throatData, [](const ThroatDataRow& row) { return row.totalLength; });
    }
    if (model.boundaryFromData) {
        boundaryWidth
            = slabShareOfThroatLength * meanOf(throatData, [](const ThroatDataRow& row) { return row.totalLength; });
        // A reservoir is as wide as any throat: a boundary throat is limited
        // by its pore alone.
        reservoirPoreRadius = largestOf(throatData, [](const ThroatDataRow& row) { return row.radius; });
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

namespace {

// The part of a place the tied lengths read.
NetworkGenerator::RowPlace rowPlaceOf(const ThroatEndRow& place)
{
    const bool wideFirst = place.side != 0 || place.radius1 >= place.radius2;
    return {wideFirst ? place.sideLength1 : place.sideLength2, wideFirst ? place.sideLength2 : place.sideLength1,
            place.distance};
}

std::uint64_t hashOf(const NetworkGenerator::RowPlace& place)
{
    std::uint64_t hash = 0;
    for (const double value : {place.side1, place.side2, place.distance}) {
        hash = (hash ^ std::bit_cast<std::uint64_t>(value)) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    return hash;
}

bool sameBits(const NetworkGenerator::RowPlace& a, const NetworkGenerator::RowPlace& b)
{
    return std::bit_cast<std::uint64_t>(a.side1) == std::bit_cast<std::uint64_t>(b.side1)
        && std::bit_cast<std::uint64_t>(a.side2) == std::bit_cast<std::uint64_t>(b.side2)
        && std::bit_cast<std::uint64_t>(a.distance) == std::bit_cast<std::uint64_t>(b.distance);
}

// Each distinct place (bit for bit) once in rowPlaces and each row's named
// in rowPlaceIndex, when that takes less room than a place for every row
// (24 D + 4 R < 24 R); else a place for every row.
void keepDistinctPlaces(NetworkGenerator& network, int threads)
{
    const PlacesInRowOrder ends = network.throatPlaces(threads);
    const std::size_t limit = ends.size() - ends.size() / 6;
    std::size_t slots = 16;
    while (slots < 2 * ends.size()) {
        slots *= 2;
    }
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> table(slots, none);
    std::vector<NetworkGenerator::RowPlace> distinct;
    std::vector<std::uint32_t> index(ends.size());
    ends.forEach([&](std::size_t r, const ThroatEndRow& row) {
        if (distinct.size() >= limit) {
            return; // the places do not repeat enough: a place for every row
        }
        const NetworkGenerator::RowPlace place = rowPlaceOf(row);
        std::size_t slot = static_cast<std::size_t>(hashOf(place)) & (slots - 1);
        while (table[slot] != none && !sameBits(distinct[table[slot]], place)) {
            slot = (slot + 1) & (slots - 1);
        }
        if (table[slot] == none) {
            table[slot] = static_cast<std::uint32_t>(distinct.size());
            distinct.push_back(place);
        }
        index[r] = table[slot];
    });
    releaseMemory(table);
    if (distinct.size() < limit) {
        distinct.shrink_to_fit();
        network.rowPlaces = std::move(distinct);
        network.rowPlaceIndex = std::move(index);
        return;
    }
    releaseMemory(index);
    releaseMemory(distinct);
    network.rowPlaces.resize(ends.size());
    ends.forEach([&](std::size_t r, const ThroatEndRow& row) { network.rowPlaces[r] = rowPlaceOf(row); });
}

} // namespace

// What the assignment and the tied lengths read of the throat places: a
// byte a row, and each distinct place once (rows drawn with replacement
// from a sample repeat its places) or, when they do not repeat, 24 bytes a
// row; the places themselves are given back.
void NetworkGenerator::keepRowPlaces(int threads)
{
    static_assert(SizeClasses::cellCount <= boundaryRowBit);
    if (throatEnds.size() != throatData.size()) {
        releaseMemory(throatEnds);
        releaseMemory(throatEndFileRows);
        return;
    }
    const bool cells = model.rowsFromEnds && !sizeClasses.empty();
    if (cells || model.lengthsFromEnds) {
        rowPlaceCells.resize(throatEnds.size());
    }
    if (!rowPlaceCells.empty()) {
        throatPlaces(threads).forEach([&](std::size_t r, const ThroatEndRow& place) {
            const std::size_t cell = cells ? sizeClasses.cellOf(place) : 0;
            rowPlaceCells[r] = static_cast<std::uint8_t>(cell | (place.side != 0 ? boundaryRowBit : 0U));
        });
    }
    if (model.lengthsFromEnds) {
        keepDistinctPlaces(*this, threads);
    }
    releaseMemory(throatEnds);
    releaseMemory(throatEndFileRows);
}

} // namespace eqnet

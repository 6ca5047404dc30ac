#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

double centreDistance(const Pore& a, const Pore& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

// The recorded conduit of an interior throat, scaled by its centre distance
// over the recorded one; its wider end pore takes the recorded wider end's
// side. False (nothing changed) when the record gives no distance.
bool takeRecordedConduit(const NetworkGenerator::RowPlace& place, bool boundaryRow, const Pore& a, const Pore& b,
                         double distance, ThroatDataRow& throat, ThroatSides& sides)
{
    if (boundaryRow || !(place.distance > 0.0) || !std::isfinite(place.distance)) {
        return false;
    }
    const double scale = distance / place.distance;
    const bool firstWider = a.radius >= b.radius;
    sides.pore1 = (firstWider ? place.side1 : place.side2) * scale;
    sides.pore2 = (firstWider ? place.side2 : place.side1) * scale;
    throat.length *= scale;
    throat.totalLength *= scale;
    return true;
}

// A boundary throat takes its row's recorded side lengths, the pore's side
// at its pore and the reservoir's at the reservoir.
void takeRecordedBoundarySides(const NetworkGenerator::RowPlace& place, bool boundaryRow, const Network& network,
                               const ThroatLink& link, ThroatSides& sides)
{
    if (!boundaryRow) {
        return;
    }
    const bool poreFirst = network.isPoreId(link.pore1);
    sides.pore1 = poreFirst ? place.side1 : place.side2;
    sides.pore2 = poreFirst ? place.side2 : place.side1;
}

// What a throat reads besides its own row and sides: its end pores and,
// where it has one, its row's recorded place.
struct ThroatInputs {
    Pore end1;
    Pore end2;
    NetworkGenerator::RowPlace place;
    bool placed = false;
    bool boundaryRow = false;
};

// Ties one throat's lengths to its centre distance (see tieLengthsToDistance).
void tieThroat(const NetworkGenerator& network, const ThroatLink& link, const ThroatInputs& in, ThroatDataRow& throat,
               ThroatSides& sides)
{
    if (!network.isPoreId(link.pore1) || !network.isPoreId(link.pore2)) {
        if (in.placed) {
            takeRecordedBoundarySides(in.place, in.boundaryRow, network, link, sides);
        }
        return; // a boundary throat: one end is a reservoir
    }
    const Pore& a = in.end1;
    const Pore& b = in.end2;
    const double distance = centreDistance(a, b);
    if (!std::isfinite(distance)) {
        return;
    }
    if (in.placed && takeRecordedConduit(in.place, in.boundaryRow, a, b, distance, throat, sides)) {
        return;
    }
    const double conduit = (sides.pore1 + throat.length) + sides.pore2;
    if (!(conduit > 0.0) || !std::isfinite(conduit)) {
        return;
    }
    const double scale = distance / conduit;
    sides.pore1 *= scale;
    sides.pore2 *= scale;
    throat.length *= scale;
    throat.totalLength = distance;
}

// Throats are tied a block at a time: their pores and places, scattered
// over memory, are first copied together, so that the reads overlap
// instead of each waiting for the one before.
constexpr std::size_t throatsPerBlock = 64;

void gatherInputs(const NetworkGenerator& network, std::size_t first, std::size_t count, bool fromPlaces,
                  ThroatInputs* inputs)
{
    for (std::size_t k = 0; k < count; ++k) {
        const ThroatLink& link = network.throatLinks[first + k];
        inputs[k].end1 = network.pores[static_cast<std::size_t>(link.pore1 - 1)];
        inputs[k].end2 = network.pores[static_cast<std::size_t>(link.pore2 - 1)];
        inputs[k].placed = fromPlaces && link.row != ThroatLink::noRow;
        if (inputs[k].placed) {
            const auto row = static_cast<std::size_t>(link.row);
            inputs[k].boundaryRow = (network.rowPlaceCells[row] & NetworkGenerator::boundaryRowBit) != 0;
            inputs[k].place = network.placeOfRow(row);
        }
    }
}

// Every throat's row (zero for a throat without one), in throat order.
std::vector<ThroatDataRow> rowsOfThroats(const Network& network, std::size_t perChunk, int threads)
{
    std::vector<ThroatDataRow> rows;
    fillLarge(rows, network.throatLinks.size(), ThroatDataRow{}, threads);
    parallelFor(rows.size(), perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const std::int32_t row = network.throatLinks[t].row;
            if (row != ThroatLink::noRow) {
                rows[t] = network.throatData[static_cast<std::size_t>(row)];
            }
        }
    });
    return rows;
}

// Throat t's side lengths as it has them now (a pore's from its copy in `in`).
ThroatSides currentSides(const Network& network, std::size_t t, const ThroatInputs& in)
{
    if (network.throatSides.size() == network.throatLinks.size()) {
        return network.throatSides[t];
    }
    const ThroatLink& link = network.throatLinks[t];
    return {network.isPoreId(link.pore1) ? in.end1.length : network.derivedSideLength(link.pore1),
            network.isPoreId(link.pore2) ? in.end2.length : network.derivedSideLength(link.pore2)};
}

constexpr std::size_t throatsPerChunk = 1 << 14;

} // namespace

// A throat joins two pore centres; its conduit (pore 1 side, throat, pore 2
// side) is what the flow passes through. Scaling the three lengths so that
// they add up to the centre distance makes a conduit's resistance grow with
// the distance it bridges, as in a network extracted from an image. The
// total length, the length of the whole conduit, becomes that distance;
// volumes stay as the rows give them. With the recorded places of the rows
// (lengthsFromEnds), the conduit is the row's own recorded one, scaled by
// the distance over the recorded distance.
void NetworkGenerator::tieLengthsToDistance(int threads)
{
    const bool fromPlaces = model.lengthsFromEnds && rowPlaceCells.size() == throatData.size()
        && (rowPlaceIndex.empty() ? rowPlaces.size() : rowPlaceIndex.size()) == throatData.size();
    // The table is given back before the sides are made, so that it and
    // the throats' own rows and sides are never all held at once.
    throatData = rowsOfThroats(*this, throatsPerChunk, threads);
    std::vector<ThroatSides> sides;
    fillLarge(sides, throatLinks.size(), ThroatSides{}, threads);
    parallelFor(throatLinks.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        ThroatInputs inputs[throatsPerBlock];
        for (std::size_t first = begin; first < end; first += throatsPerBlock) {
            const std::size_t count = std::min(throatsPerBlock, end - first);
            gatherInputs(*this, first, count, fromPlaces, inputs);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t t = first + k;
                sides[t] = currentSides(*this, t, inputs[k]);
                tieThroat(*this, throatLinks[t], inputs[k], throatData[t], sides[t]);
                throatLinks[t].row = static_cast<std::int32_t>(t);
            }
        }
    });
    throatSides = std::move(sides);
    releaseMemory(rowPlaces);
    releaseMemory(rowPlaceIndex);
    releaseMemory(rowPlaceCells);
}

} // namespace eqnet

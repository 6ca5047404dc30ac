#include <cmath>
#include <cstdint>
#include <vector>

#include "base/Parallel.h"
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

// The recorded place of each throat's row, taken before the throats get
// rows of their own; empty unless lengths come from the places.
std::vector<const ThroatEndRow*> placesOfRows(const NetworkGenerator& network)
{
    std::vector<const ThroatEndRow*> places;
    if (!network.model.lengthsFromEnds || network.throatEnds.size() != network.throatData.size()) {
        return places;
    }
    places.reserve(network.throatLinks.size());
    for (const ThroatLink& link : network.throatLinks) {
        places.push_back(link.row == ThroatLink::noRow ? nullptr
                                                       : &network.throatEnds[static_cast<std::size_t>(link.row)]);
    }
    return places;
}

// The recorded conduit of an interior throat, scaled by its centre distance
// over the recorded one; its wider end pore takes the recorded wider end's
// side. False (nothing changed) when the record gives no distance.
bool takeRecordedConduit(const ThroatEndRow& place, const Pore& a, const Pore& b, double distance,
                         ThroatDataRow& throat, ThroatSides& sides)
{
    if (place.side != 0 || !(place.distance > 0.0) || !std::isfinite(place.distance)) {
        return false;
    }
    const double scale = distance / place.distance;
    const bool sameOrder = (place.radius1 >= place.radius2) == (a.radius >= b.radius);
    sides.pore1 = (sameOrder ? place.sideLength1 : place.sideLength2) * scale;
    sides.pore2 = (sameOrder ? place.sideLength2 : place.sideLength1) * scale;
    throat.length *= scale;
    throat.totalLength *= scale;
    return true;
}

// A boundary throat takes its row's recorded side lengths, the pore's side
// at its pore and the reservoir's at the reservoir.
void takeRecordedBoundarySides(const ThroatEndRow& place, const Network& network, const ThroatLink& link,
                               ThroatSides& sides)
{
    if (place.side == 0) {
        return;
    }
    const bool poreFirst = network.isPoreId(link.pore1);
    sides.pore1 = poreFirst ? place.sideLength1 : place.sideLength2;
    sides.pore2 = poreFirst ? place.sideLength2 : place.sideLength1;
}

// Ties one throat's lengths to its centre distance (see tieLengthsToDistance).
void tieThroat(const Network& network, const ThroatLink& link, const ThroatEndRow* place, ThroatDataRow& throat,
               ThroatSides& sides)
{
    if (!network.isPoreId(link.pore1) || !network.isPoreId(link.pore2)) {
        if (place != nullptr) {
            takeRecordedBoundarySides(*place, network, link, sides);
        }
        return; // a boundary throat: one end is a reservoir
    }
    const Pore& a = network.poreById(link.pore1);
    const Pore& b = network.poreById(link.pore2);
    const double distance = centreDistance(a, b);
    if (!std::isfinite(distance)) {
        return;
    }
    if (place != nullptr && takeRecordedConduit(*place, a, b, distance, throat, sides)) {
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
    const std::vector<const ThroatEndRow*> places = placesOfRows(*this);
    giveThroatsOwnRows();
    parallelFor(throatLinks.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            tieThroat(*this, throatLinks[t], places.empty() ? nullptr : places[t], throatData[t], throatSides[t]);
        }
    });
}

} // namespace eqnet

#include <cmath>

#include "network/Network.h"

namespace eqnet {

// A throat joins two pore centres; its conduit (pore 1 side, throat, pore 2
// side) is what the flow passes through. Scaling the three lengths so that
// they add up to the centre distance makes a conduit's resistance grow with
// the distance it bridges, as in a network extracted from an image. The
// total length, the length of the whole conduit, becomes that distance;
// volumes stay as the rows give them.
void Network::tieLengthsToDistance()
{
    giveThroatsOwnRows();
    for (std::size_t t = 0; t < throatLinks.size(); ++t) {
        const ThroatLink& link = throatLinks[t];
        if (!isPoreId(link.pore1) || !isPoreId(link.pore2)) {
            continue; // a boundary throat: one end is a reservoir
        }
        ThroatDataRow& throat = throatData[t];
        ThroatSides& sides = throatSides[t];
        const Pore& a = poreById(link.pore1);
        const Pore& b = poreById(link.pore2);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double dz = b.z - a.z;
        const double distance = std::sqrt((dz * dz + dx * dx) + dy * dy);
        const double conduit = (sides.pore1 + throat.length) + sides.pore2;
        if (!(conduit > 0.0) || !std::isfinite(conduit) || !std::isfinite(distance)) {
            continue;
        }
        const double scale = distance / conduit;
        sides.pore1 *= scale;
        sides.pore2 *= scale;
        throat.length *= scale;
        throat.totalLength = distance;
    }
}

} // namespace eqnet

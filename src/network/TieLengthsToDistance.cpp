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
    for (Throat& throat : throats) {
        if (throat.pore1.id > numPores || throat.pore2.id > numPores) {
            continue; // a boundary throat: one end is a reservoir
        }
        const Pore& a = poreById(throat.pore1.id);
        const Pore& b = poreById(throat.pore2.id);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double dz = b.z - a.z;
        const double distance = std::sqrt((dz * dz + dx * dx) + dy * dy);
        const double conduit = (throat.pore1.length + throat.length) + throat.pore2.length;
        if (!(conduit > 0.0) || !std::isfinite(conduit) || !std::isfinite(distance)) {
            continue;
        }
        const double scale = distance / conduit;
        throat.pore1.length *= scale;
        throat.pore2.length *= scale;
        throat.length *= scale;
        throat.totalLength = distance;
    }
}

} // namespace eqnet

/*
 * Replaces the inlet reservoir's id by -1 at pore1 and the outlet reservoir's id by 0 at pore2.
 */
#include "network/NetworkGenerator.h"

namespace eqnet {

void NetworkGenerator::renumberReservoirEnds()
{
    for (ThroatLink& link : throatLinks) {
        if (link.pore1 == inletReservoirId()) {
            link.pore1 = -1;
        }
        if (link.pore2 == outletReservoirId()) {
            link.pore2 = 0;
        }
    }
}

} // namespace eqnet

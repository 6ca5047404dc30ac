#include "network/Network.h"

namespace eqnet {

void Network::renumberReservoirEnds()
{
    for (Throat& throat : throats) {
        if (throat.pore1.id == inletReservoirId()) {
            throat.pore1.id = -1;
        }
        if (throat.pore2.id == outletReservoirId()) {
            throat.pore2.id = 0;
        }
    }
}

} // namespace eqnet

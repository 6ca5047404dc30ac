#include "network/Network.h"

namespace eqnet {

void Network::applyClayFraction(double fraction)
{
    for (Pore& pore : pores) {
        pore.clayVolume = pore.volume * fraction;
    }
    for (Throat& throat : throats) {
        throat.clayVolume = throat.volume * fraction;
    }
}

} // namespace eqnet

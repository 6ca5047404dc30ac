#include "base/ReleaseMemory.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

void NetworkGenerator::applyClayFraction(double fraction)
{
    for (Pore& pore : pores) {
        pore.clayVolume = pore.volume * fraction;
    }
    // The throats' clay volumes follow from their volumes when read.
    releaseMemory(throatClay);
    throatClayShare = fraction;
}

} // namespace eqnet

/*
 * Gives each pore and throat clay in proportion to its volume, as that volume stands at the call.
 */
#include "network/NetworkGenerator.h"

namespace eqnet {

void NetworkGenerator::applyClayFraction(double fraction)
{
    for (Pore& pore : pores) {
        pore.clayVolume = pore.volume * fraction;
    }
    // Entry t belongs to throatLinks[t], so sizes must match.
    throatClay.resize(throatLinks.size());
    for (std::size_t t = 0; t < throatLinks.size(); ++t) {
        throatClay[t] = throatWithoutSides(t).volume * fraction;
    }
}

} // namespace eqnet

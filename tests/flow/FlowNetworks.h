/*
 * Turns short lists of pores and throats into a complete Network, so a flow test can state its
 * geometry as literal rows. Pores go in first, then throats, and the per-pore throat lists are
 * built last from the finished set. Ids follow list order from 1, which is what lets a throat row
 * name its pore ends by position.
 */
#pragma once

#include <vector>

#include "network/Network.h"

namespace eqnet::testing {

// Pieces of a hand-made network for the flow tests. Throat ends are pore
// ids 1..n, -1 (inlet reservoir) or 0 (outlet reservoir).
struct FlowPore {
    double radius;
    double shapeFactor;
    double volume = 0.0;
    double clayVolume = 0.0;
};

struct FlowThroat {
    int pore1;
    int pore2;
    double radius;
    double shapeFactor;
    double length; // of the throat itself
    double pore1Length; // pore-side lengths
    double pore2Length;
    double volume = 0.0;
    double clayVolume = 0.0;
};

inline Network flowNetwork(double lengthX, double lengthY, double lengthZ, const std::vector<FlowPore>& pores,
                           const std::vector<FlowThroat>& throats)
{
    Network network;
    network.lengthX = lengthX;
    network.lengthY = lengthY;
    network.lengthZ = lengthZ;
    network.numPores = static_cast<int>(pores.size());
    for (const FlowPore& made : pores) {
        Pore pore;
        // Read before the push, so the first pore gets id 1 and pores[i] is pore i + 1.
        pore.id = static_cast<int>(network.pores.size()) + 1;
        pore.radius = made.radius;
        pore.shapeFactor = made.shapeFactor;
        pore.volume = made.volume;
        pore.clayVolume = made.clayVolume;
        network.pores.push_back(pore);
    }
    for (const FlowThroat& made : throats) {
        Throat throat;
        throat.id = static_cast<int>(network.throatCount()) + 1;
        throat.pore1 = {made.pore1, made.pore1Length};
        throat.pore2 = {made.pore2, made.pore2Length};
        throat.radius = made.radius;
        throat.shapeFactor = made.shapeFactor;
        throat.length = made.length;
        // Reservoir-side lengths count here too: 1e-4 + 7e-5 + 2e-5 gives 1.9e-4.
        throat.totalLength = made.length + made.pore1Length + made.pore2Length;
        throat.volume = made.volume;
        throat.clayVolume = made.clayVolume;
        network.addThroat(throat);
    }
    // Must follow the last addThroat, or later throats would be absent from the lists.
    network.listPoreThroats();
    return network;
}

} // namespace eqnet::testing

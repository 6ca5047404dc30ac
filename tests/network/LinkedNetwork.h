#pragma once

#include <vector>

#include "input/Statistics.h"
#include "network/Network.h"

namespace eqnet::testing {

// A throat of a hand-made network by its end ids: pores 1..n, -1 the inlet
// and 0 the outlet reservoir (as after renumberReservoirEnds).
struct Link {
    int pore1;
    int pore2;
};

// A finished network made by hand in a 2 x 1 x 1 box: pore k (1..n) at
// (0.25 k, 0.5, 0.1 k) asks for coordination[k-1] throats and has volume
// 0.125 and radius k / 1e5; throat k is links[k-1] with volume 0.0625, radius
// k / 1e6, shape factor k / 100, total length k / 1e4 and length k / 2e4. Inlet and outlet flags, throat lists and
// achieved coordination numbers follow from the links. The statistics
// tables hold one pore row per pore and eight throat rows, all with the
// same volumes, so every porosity is an exact binary fraction.
inline Network linkedNetwork(const std::vector<int>& coordination, const std::vector<Link>& links)
{
    Network network;
    network.lengthX = 2.0;
    network.lengthY = 1.0;
    network.lengthZ = 1.0;
    network.numPores = static_cast<int>(coordination.size());
    std::vector<PoreDataRow> poreRows;
    for (std::size_t i = 0; i < coordination.size(); ++i) {
        Pore pore;
        pore.id = static_cast<int>(i) + 1;
        pore.x = 0.25 * pore.id;
        pore.y = 0.5;
        pore.z = 0.1 * pore.id;
        pore.radius = pore.id / 1e5;
        pore.volume = 0.125;
        pore.shapeFactor = 0.03;
        pore.coordinationNumber = coordination[i];
        network.pores.push_back(pore);
        poreRows.push_back({coordination[i], 1e-5, 0.125, pore.radius, 0.03});
    }
    for (int row = 0; row < 8; ++row) {
        network.throatData.push_back({1e-6, 1e-4, 5e-5, 0.0625, 0.02});
    }
    network.poreTableVolume = volumeOf(poreRows);
    network.throatTableVolume = volumeOf(network.throatData);
    auto attach = [&](int poreId, int other) {
        Pore& pore = network.poreById(poreId);
        pore.isInlet = pore.isInlet != 0 || other == -1 ? 1 : 0;
        pore.isOutlet = pore.isOutlet != 0 || other == 0 ? 1 : 0;
    };
    for (const Link& link : links) {
        Throat throat;
        throat.id = static_cast<int>(network.throatCount()) + 1;
        throat.pore1.id = link.pore1;
        throat.pore2.id = link.pore2;
        throat.radius = throat.id / 1e6;
        throat.shapeFactor = throat.id / 100.0;
        throat.totalLength = throat.id / 1e4;
        throat.length = throat.id / 2e4;
        throat.volume = 0.0625;
        network.addThroat(throat);
        if (link.pore1 > 0) {
            attach(link.pore1, link.pore2);
        }
        if (link.pore2 > 0) {
            attach(link.pore2, link.pore1);
        }
    }
    network.listPoreThroats();
    for (std::size_t p = 0; p < network.pores.size(); ++p) {
        network.achievedCoordination.push_back(static_cast<int>(network.poreLists.throatsOf(p).size()));
    }
    return network;
}

// Two clusters, one of which joins the inlet to the outlet, and an isolated
// pore: {1, 2, 3} from the inlet to the outlet, {4, 5} from the inlet only,
// {6} alone. Pores ask for 2, 3, 1, 2, 1, 1 throats and get 2, 2, 2, 2, 1, 0.
inline Network twoClustersOneSpanning()
{
    return linkedNetwork({2, 3, 1, 2, 1, 1}, {{-1, 1}, {-1, 4}, {3, 0}, {1, 2}, {2, 3}, {4, 5}});
}

} // namespace eqnet::testing

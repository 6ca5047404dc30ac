#pragma once

#include <algorithm>
#include <vector>

#include "network/NetworkGenerator.h"

namespace eqnet::testing {

// A pore of a hand-made network: position, radius, coordination number.
struct PoreAt {
    double x;
    double y;
    double z;
    double radius;
    int coordination;
};

// A network with the given real pores (ids 1..n in order) and its two
// reservoirs, as placement leaves it but without boundary throats.
inline NetworkGenerator handMadeNetwork(const std::vector<PoreAt>& layout, double lengthY)
{
    NetworkGenerator network;
    network.lengthX = network.lengthY = network.lengthZ = lengthY;
    network.numPores = static_cast<int>(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        Pore pore;
        pore.id = static_cast<int>(i) + 1;
        pore.x = layout[i].x;
        pore.y = layout[i].y;
        pore.z = layout[i].z;
        pore.radius = layout[i].radius;
        pore.length = 1e-5 * static_cast<double>(i + 1);
        pore.coordinationNumber = pore.freeConnections = layout[i].coordination;
        network.expectedThroats += layout[i].coordination;
        network.pores.push_back(pore);
    }
    network.expectedThroats /= 2;
    for (const int id : {network.inletReservoirId(), network.outletReservoirId()}) {
        Pore reservoir;
        reservoir.id = id;
        reservoir.radius = reservoirRadius;
        network.pores.push_back(reservoir);
    }
    return network;
}

// The neighbour and throat lists of the pore at `position`.
inline std::vector<int> neighboursOf(const Network& network, std::size_t position)
{
    const auto list = network.poreLists.neighboursOf(position);
    return {list.begin(), list.end()};
}

inline std::vector<int> throatsOf(const Network& network, std::size_t position)
{
    const auto list = network.poreLists.throatsOf(position);
    return {list.begin(), list.end()};
}

// The interior throats as (pore1, pore2) pairs, in id order.
inline std::vector<std::pair<int, int>> throatEnds(const Network& network)
{
    std::vector<std::pair<int, int>> ends;
    for (const Throat& throat : network.allThroats()) {
        ends.emplace_back(throat.pore1.id, throat.pore2.id);
    }
    return ends;
}

} // namespace eqnet::testing

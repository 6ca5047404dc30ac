#pragma once

#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// The connected clusters of a network's pores. Two pores are in the same
// cluster when a chain of interior throats joins them; the reservoirs do not
// join clusters, so a pore without any throat is a cluster of its own.
// Clusters are numbered 0, 1, ... in the order of their lowest pore id.
struct Clusters {
    // Cluster of each pore, indexed by pore id - 1.
    std::vector<int> ofPore;
    // Per cluster: its pores, its throats (interior and boundary), and
    // whether one of its pores has a throat to the inlet / outlet reservoir.
    std::vector<std::int64_t> poreCount;
    std::vector<std::int64_t> throatCount;
    std::vector<bool> touchesInlet;
    std::vector<bool> touchesOutlet;

    int count() const { return static_cast<int>(poreCount.size()); }
    // A spanning cluster joins the inlet reservoir to the outlet reservoir.
    bool spans(int cluster) const
    {
        const auto k = static_cast<std::size_t>(cluster);
        return touchesInlet[k] && touchesOutlet[k];
    }
};

// What a throat end is: pore ids are 1..numPores; the inlet reservoir is -1
// (numPores + 1 while the network is built) and the outlet reservoir 0
// (numPores + 2 while built). Any other id joins nothing.
enum class EndKind { pore, inlet, outlet, none };
// For a network of numPores pores; inline, as the passes over the throats
// ask it of every end.
inline EndKind endKind(int numPores, int id)
{
    if (id >= 1 && id <= numPores) {
        return EndKind::pore;
    }
    if (id == -1 || id == numPores + 1) {
        return EndKind::inlet;
    }
    if (id == 0 || id == numPores + 2) {
        return EndKind::outlet;
    }
    return EndKind::none;
}
inline EndKind endKind(const Network& network, int id)
{
    return endKind(network.numPores, id);
}

// Union-find over the throats: time linear in pores plus throats.
Clusters findClusters(const Network& network);

} // namespace eqnet

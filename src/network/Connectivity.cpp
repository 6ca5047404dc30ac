/*
 * Groups the pores into clusters in three passes. The first unites the two ends of each throat
 * that has a pore on both sides; a scan over the pores then turns set roots into cluster numbers;
 * a second pass over the throats adds each to its cluster's count and marks the reservoirs it
 * reaches.
 */
#include "network/Connectivity.h"

#include <algorithm>
#include <numeric>

#include "network/DisjointSets.h"

namespace eqnet {

Clusters findClusters(const Network& network)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    auto index = [](int id) { return static_cast<std::size_t>(id - 1); };

    DisjointSets sets(poreCount);
    for (const ThroatLink& link : network.throatLinks) {
        // Reservoir ends are kept out: they must not link clusters, and id 0 or -1 would wrap to a
        // huge index.
        if (endKind(network, link.pore1) == EndKind::pore && endKind(network, link.pore2) == EndKind::pore) {
            sets.unite(index(link.pore1), index(link.pore2));
        }
    }

    // Number the clusters by their lowest pore: scanning pores in id order
    // meets each root first through that pore.
    Clusters clusters;
    clusters.ofPore.assign(poreCount, -1);
    std::vector<int> clusterOfRoot(poreCount, -1);
    for (std::size_t k = 0; k < poreCount; ++k) {
        const std::size_t root = sets.find(k);
        // With 4 pores and one throat 2-4, ofPore becomes {0, 1, 2, 1}. The number is read from
        // count() before push_back, so it equals the new entry's index.
        if (clusterOfRoot[root] < 0) {
            clusterOfRoot[root] = clusters.count();
            clusters.poreCount.push_back(0);
        }
        const int cluster = clusterOfRoot[root];
        clusters.ofPore[k] = cluster;
        ++clusters.poreCount[static_cast<std::size_t>(cluster)];
    }

    const auto clusterCount = clusters.poreCount.size();
    clusters.throatCount.assign(clusterCount, 0);
    clusters.touchesInlet.assign(clusterCount, false);
    clusters.touchesOutlet.assign(clusterCount, false);
    for (const ThroatLink& link : network.throatLinks) {
        const EndKind kind1 = endKind(network, link.pore1);
        const EndKind kind2 = endKind(network, link.pore2);
        int poreId = 0;
        EndKind other = EndKind::none;
        // A throat between two pores counts once, through pore1; both ends already share a
        // cluster.
        if (kind1 == EndKind::pore) {
            poreId = link.pore1;
            other = kind2;
        } else if (kind2 == EndKind::pore) {
            poreId = link.pore2;
            other = kind1;
        } else {
            continue; // joins no pore
        }
        const auto cluster = static_cast<std::size_t>(clusters.ofPore[index(poreId)]);
        ++clusters.throatCount[cluster];
        if (other == EndKind::inlet) {
            clusters.touchesInlet[cluster] = true;
        } else if (other == EndKind::outlet) {
            clusters.touchesOutlet[cluster] = true;
        }
    }
    return clusters;
}

} // namespace eqnet

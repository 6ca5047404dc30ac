/*
 * Checks how pores are grouped into clusters through their throats and which clusters reach from
 * the inlet to the outlet. The first test compares findClusters with hand-worked results for small
 * link lists. The second runs it on one network under both numberings of the reservoirs and
 * expects equal answers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LinkedNetwork.h"
#include "network/Connectivity.h"

namespace eqnet {
namespace {

using testing::Link;
using testing::linkedNetwork;

TEST(Connectivity, ClustersOfHandMadeNetworks)
{
    struct Case {
        const char* what;
        int pores;
        std::vector<Link> links;
        std::vector<int> ofPore;
        std::vector<std::int64_t> throatCount;
        std::vector<bool> spans;
    };
    // In the links -1 is the inlet and 0 the outlet. A boundary throat counts for the cluster of
    // its pore: in the first case cluster 0 has 1-2, 2-3 and one throat to each reservoir, so 4. A
    // shared reservoir does not join clusters: in the third case both chains touch both reservoirs
    // and remain two. Cluster numbers start at 0 and follow the lowest pore, so pores 1 and 3 form
    // cluster 0 in the sixth case.
    const std::vector<Case> cases = {
        {"two clusters, one spanning, an isolated pore",
         6,
         {{-1, 1}, {-1, 4}, {3, 0}, {1, 2}, {2, 3}, {4, 5}},
         {0, 0, 0, 1, 1, 2},
         {4, 2, 0},
         {true, false, false}},
        {"a chain broken in the middle spans nowhere",
         4,
         {{-1, 1}, {4, 0}, {1, 2}, {3, 4}},
         {0, 0, 1, 1},
         {2, 2},
         {false, false}},
        {"two clusters side by side both span",
         4,
         {{-1, 1}, {-1, 3}, {2, 0}, {4, 0}, {1, 2}, {3, 4}},
         {0, 0, 1, 1},
         {3, 3},
         {true, true}},
        {"a single pore with both boundary throats spans", 1, {{-1, 1}, {1, 0}}, {0}, {2}, {true}},
        // Unions of roots, not of the end pores: the last link joins two
        // chains through their inner pores.
        {"chains merged through their middles",
         6,
         {{6, 5}, {4, 3}, {2, 1}, {5, 4}, {3, 2}, {-1, 6}, {1, 0}},
         {0, 0, 0, 0, 0, 0},
         {7},
         {true}},
        {"clusters numbered by their lowest pore",
         5,
         {{5, 4}, {3, 1}, {4, 2}},
         {0, 1, 0, 1, 1},
         {1, 2},
         {false, false}},
        {"no pores", 0, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Network network = linkedNetwork(std::vector<int>(static_cast<std::size_t>(c.pores), 1), c.links);
        const Clusters clusters = findClusters(network);
        EXPECT_EQ(clusters.ofPore, c.ofPore);
        EXPECT_EQ(clusters.throatCount, c.throatCount);
        // This has to stop the test on a mismatch, because the loop below uses the cluster number
        // as an index into the expected spans.
        ASSERT_EQ(clusters.count(), static_cast<int>(c.spans.size()));
        std::int64_t pores = 0;
        for (int k = 0; k < clusters.count(); ++k) {
            EXPECT_EQ(clusters.spans(k), c.spans[static_cast<std::size_t>(k)]) << "cluster " << k;
            pores += clusters.poreCount[static_cast<std::size_t>(k)];
        }
        // Every pore, an isolated one too, belongs to exactly one cluster, so the cluster sizes
        // must add up to the number of pores.
        EXPECT_EQ(pores, c.pores);
    }
}

TEST(Connectivity, ReservoirIdsWhileBuildingMeanTheSame)
{
    // Inlet n + 1 and outlet n + 2 before renumberReservoirEnds.
    const Network renumbered = testing::twoClustersOneSpanning();
    Network building = renumbered;
    // Undoes the renumbering on a copy: -1 becomes n + 1 and 0 becomes n + 2, while pore ids stay
    // as they are.
    for (ThroatLink& link : building.throatLinks) {
        link.pore1 = link.pore1 == -1 ? building.inletReservoirId() : link.pore1;
        link.pore2 = link.pore2 == 0 ? building.outletReservoirId() : link.pore2;
    }
    const Clusters before = findClusters(building);
    const Clusters after = findClusters(renumbered);
    EXPECT_EQ(before.ofPore, after.ofPore);
    EXPECT_EQ(before.touchesInlet, after.touchesInlet);
    EXPECT_EQ(before.touchesOutlet, after.touchesOutlet);
    EXPECT_TRUE(before.spans(0));
    // The network has six pores, so 7 is the inlet and 8 the outlet. The ids just outside the
    // known ones, 9 and -2, must not be taken for a reservoir.
    EXPECT_EQ(endKind(building, 7), EndKind::inlet);
    EXPECT_EQ(endKind(building, 8), EndKind::outlet);
    EXPECT_EQ(endKind(building, 9), EndKind::none);
    EXPECT_EQ(endKind(building, -2), EndKind::none);
}

} // namespace
} // namespace eqnet

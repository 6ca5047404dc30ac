#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "flow/FlowingCluster.h"
#include "network/Connectivity.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// A slab of side × side × depth pores along x, the first layer joined to
// the inlet and the last to the outlet, with every lattice throat but a
// random share, random long throats, throats listed twice, throats from a
// pore to itself and between the two reservoirs: faces wide enough that
// the breadth-first levels are taken on threads.
Network slab(int side, int depth, std::uint32_t seed)
{
    MersenneTwister random;
    random.seedWithWord(seed);
    Network network;
    network.numPores = side * side * depth;
    auto id = [&](int x, int y, int z) { return 1 + x + depth * (y + side * z); };
    auto link = [&](int a, int b) { network.throatLinks.push_back({a, b, ThroatLink::noRow}); };
    for (int z = 0; z < side; ++z) {
        for (int y = 0; y < side; ++y) {
            link(-1, id(0, y, z));
            link(id(depth - 1, y, z), 0);
            for (int x = 0; x < depth; ++x) {
                const int pore = id(x, y, z);
                for (const int next : {x + 1 < depth ? id(x + 1, y, z) : 0, y + 1 < side ? id(x, y + 1, z) : 0,
                                       z + 1 < side ? id(x, y, z + 1) : 0}) {
                    if (next > 0 && random.nextUnit(1.0) < 0.6) {
                        link(pore, next);
                    }
                }
                const double draw = random.nextUnit(1.0);
                if (draw < 0.05) {
                    link(pore, 1 + static_cast<int>(random.nextWord() % static_cast<std::uint32_t>(network.numPores)));
                } else if (draw < 0.06) {
                    link(pore, pore);
                }
            }
        }
    }
    link(-1, 0);
    link(network.throatLinks[5].pore1, network.throatLinks[5].pore2);
    return network;
}

// The numbering of a plain queue: the spanning clusters' pores, breadth
// first through the interior throats in throat order, from the pores at
// the inlet in id order.
std::vector<int> queueNumbering(const Network& network)
{
    const Clusters clusters = findClusters(network);
    const auto count = static_cast<std::size_t>(network.numPores);
    std::vector<std::vector<int>> neighbours(count);
    std::vector<char> atInlet(count, 0);
    for (const ThroatLink& link : network.throatLinks) {
        if (network.isPoreId(link.pore1) && network.isPoreId(link.pore2)) {
            neighbours[static_cast<std::size_t>(link.pore1 - 1)].push_back(link.pore2 - 1);
            neighbours[static_cast<std::size_t>(link.pore2 - 1)].push_back(link.pore1 - 1);
        } else if (link.pore1 == -1 && network.isPoreId(link.pore2)) {
            atInlet[static_cast<std::size_t>(link.pore2 - 1)] = 1;
        } else if (link.pore2 == -1 && network.isPoreId(link.pore1)) {
            atInlet[static_cast<std::size_t>(link.pore1 - 1)] = 1;
        }
    }
    std::vector<int> number(count, -1);
    std::deque<int> queue;
    int next = 0;
    auto visit = [&](int pore) {
        const auto k = static_cast<std::size_t>(pore);
        if (number[k] < 0 && clusters.spans(clusters.ofPore[k])) {
            number[k] = next++;
            queue.push_back(pore);
        }
    };
    for (std::size_t k = 0; k < count; ++k) {
        if (atInlet[k] != 0) {
            visit(static_cast<int>(k));
        }
    }
    for (; !queue.empty(); queue.pop_front()) {
        for (const int other : neighbours[static_cast<std::size_t>(queue.front())]) {
            visit(other);
        }
    }
    return number;
}

// The cluster and its numbering are those of the plain queue for every
// thread count, also where levels of thousands of pores are shared out.
TEST(FlowingCluster, NumberingIsThePlainQueueOnAnyThreads)
{
    for (const std::uint32_t seed : {1u, 2u}) {
        const Network network = slab(70, 6, seed);
        const std::vector<int> expected = queueNumbering(network);
        const auto flowing
            = static_cast<std::int64_t>(expected.size()) - std::count(expected.begin(), expected.end(), -1);
        ASSERT_GT(flowing, 20000);
        ASSERT_LT(flowing, network.numPores) << "some pores left out";
        for (const int threads : {1, 2, 5, 15}) {
            const FlowingCluster cluster = findFlowingCluster(network, threads);
            EXPECT_EQ(cluster.unknownOfPore, expected) << "seed " << seed << ", " << threads << " threads";
            EXPECT_EQ(cluster.flowingPores, flowing);
            EXPECT_EQ(cluster.unknowns, flowing);
        }
    }
}

} // namespace
} // namespace eqnet

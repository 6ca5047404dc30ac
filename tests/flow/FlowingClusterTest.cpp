#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

#include "flow/FlowingCluster.h"
#include "network/Connectivity.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// A slab of side × side × depth pores along x, the first layer joined to
// the inlet and the last to the outlet, with every lattice throat but a
// random share, random long throats, throats listed twice, throats from a
// pore to itself and between the two reservoirs. Pores are placed on the
// lattice sites in a random order of ids, as the pores of a generated
// network are.
Network slab(int side, int depth, std::uint32_t seed)
{
    MersenneTwister random;
    random.seedWithWord(seed);
    Network network;
    network.numPores = side * side * depth;
    std::vector<int> idOfSite(static_cast<std::size_t>(network.numPores));
    std::iota(idOfSite.begin(), idOfSite.end(), 1);
    for (std::size_t k = idOfSite.size() - 1; k > 0; --k) {
        std::swap(idOfSite[k], idOfSite[random.nextWord() % static_cast<std::uint32_t>(k + 1)]);
    }
    network.pores.resize(idOfSite.size());
    auto id = [&](int x, int y, int z) { return idOfSite[static_cast<std::size_t>(x + depth * (y + side * z))]; };
    auto link = [&](int a, int b) { network.throatLinks.push_back({a, b, ThroatLink::noRow}); };
    for (int z = 0; z < side; ++z) {
        for (int y = 0; y < side; ++y) {
            link(-1, id(0, y, z));
            link(id(depth - 1, y, z), 0);
            for (int x = 0; x < depth; ++x) {
                const int pore = id(x, y, z);
                Pore& placed = network.pores[static_cast<std::size_t>(pore - 1)];
                std::tie(placed.x, placed.y, placed.z) = std::tuple(1e-4 * x, 1e-4 * y, 1e-4 * z);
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

// The share of the lattice throats (between pores one site apart) whose
// ends' unknowns are less than `apart` from each other.
double shareOfNearNumbers(const Network& network, const std::vector<int>& unknownOfPore, int apart)
{
    std::int64_t near = 0;
    std::int64_t lattice = 0;
    for (const ThroatLink& link : network.throatLinks) {
        if (!network.isPoreId(link.pore1) || !network.isPoreId(link.pore2)) {
            continue;
        }
        const Pore& a = network.poreById(link.pore1);
        const Pore& b = network.poreById(link.pore2);
        const int u = unknownOfPore[static_cast<std::size_t>(link.pore1 - 1)];
        const int v = unknownOfPore[static_cast<std::size_t>(link.pore2 - 1)];
        const double distance = std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
        if (u >= 0 && v >= 0 && distance > 0.5e-4 && distance < 1.5e-4) {
            ++lattice;
            near += std::abs(u - v) < apart ? 1 : 0;
        }
    }
    return static_cast<double>(near) / static_cast<double>(std::max<std::int64_t>(lattice, 1));
}

// The cluster is that of the spanning clusters, numbered 0 .. n-1 the same
// way for every thread count, and lattice neighbours get near numbers
// though the ids are in random order of place.
TEST(FlowingCluster, SpanningClustersNumberedByPlaceOnAnyThreads)
{
    for (const std::uint32_t seed : {1u, 2u}) {
        const Network network = slab(70, 6, seed);
        const Clusters clusters = findClusters(network);
        std::int64_t flowing = 0;
        for (std::size_t k = 0; k < clusters.ofPore.size(); ++k) {
            flowing += clusters.spans(clusters.ofPore[k]) ? 1 : 0;
        }
        ASSERT_GT(flowing, 20000);
        ASSERT_LT(flowing, network.numPores) << "some pores left out";
        const FlowingCluster one = findFlowingCluster(network, 1);
        std::vector<int> numbers;
        for (std::size_t k = 0; k < one.unknownOfPore.size(); ++k) {
            EXPECT_EQ(one.unknownOfPore[k] >= 0, clusters.spans(clusters.ofPore[k])) << "pore " << k + 1;
            if (one.unknownOfPore[k] >= 0) {
                numbers.push_back(one.unknownOfPore[k]);
            }
        }
        std::sort(numbers.begin(), numbers.end());
        std::vector<int> expected(numbers.size());
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(one.flowingPores, flowing);
        EXPECT_EQ(one.unknowns, flowing);
        // Numbered by id instead, about 2 · 4096 / 29400 of them would be.
        EXPECT_GT(shareOfNearNumbers(network, one.unknownOfPore, 4096), 0.9);
        for (const int threads : {2, 5, 15}) {
            const FlowingCluster cluster = findFlowingCluster(network, threads);
            EXPECT_EQ(cluster.unknownOfPore, one.unknownOfPore) << "seed " << seed << ", " << threads << " threads";
            EXPECT_EQ(cluster.flowingPores, flowing);
        }
    }
}

// Pores at one place (or without finite coordinates) are numbered in id
// order.
TEST(FlowingCluster, PoresAtOnePlaceInIdOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double at : {0.25, nan}) {
        Network network;
        network.numPores = 5;
        network.pores.resize(5);
        for (Pore& pore : network.pores) {
            pore.x = pore.y = pore.z = at;
        }
        for (const ThroatLink link : {ThroatLink{-1, 4}, {4, 2}, {2, 5}, {5, 0}, {1, 3}}) {
            network.throatLinks.push_back(link);
        }
        EXPECT_EQ(findFlowingCluster(network, 2).unknownOfPore, (std::vector<int>{-1, 0, -1, 1, 2}));
    }
}

} // namespace
} // namespace eqnet

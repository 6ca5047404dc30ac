#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "NetworkFixtures.h"
#include "network/PoreGrid.h"

namespace eqnet {
namespace {

TEST(PoreGrid, GivesLaterPoresNearestFirstInBatches)
{
    // Seen from pore 1: pores 2, 3 and 4 tie at distance 0.25, pore 5 is
    // exactly at the radius 0.5, pore 6 beyond it; pore 7 lies at 0.25 but
    // overlaps pore 1 (0.25 - 0.125 - 0.25 < 0).
    Network network = testing::handMadeNetwork({{0, 0, 0, 0.125, 1},
                                                {0, 0.25, 0, 0, 1},
                                                {0.25, 0, 0, 0, 1},
                                                {0, 0, -0.25, 0, 1},
                                                {0.5, 0, 0, 0, 1},
                                                {0.75, 0, 0, 0, 1},
                                                {-0.25, 0, 0, 0.25, 1}},
                                               1.0);
    // Pore 3 is not held; pore 1 itself is, but never comes before itself.
    const PoreGrid grid(network.pores, {0, 1, 3, 4, 5, 6}, 2);
    std::vector<NeighbourCandidate> batch;
    grid.nearestAfter(network.pores[0], 0.5, {-INFINITY, 0}, 2, batch);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].poreId, 2);
    EXPECT_EQ(batch[1].poreId, 4);
    EXPECT_EQ(batch[1].distance, 0.25);
    // The next batch starts after the last one handed out.
    grid.nearestAfter(network.pores[0], 0.5, batch.back(), 5, batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].poreId, 5);
    EXPECT_EQ(batch[0].distance, 0.5);
    // Only later pores: from pore 4, pores 2 and 7 tie at sqrt(0.125), and
    // only pore 7 counts.
    grid.nearestAfter(network.pores[3], 0.5, {-INFINITY, 0}, 5, batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].poreId, 7);
    // Only open pores, when asked: with pore 5 closed, pore 1 finds none after pore 4.
    const std::vector<std::uint8_t> open{1, 1, 1, 1, 0, 1, 1};
    grid.nearestAfter(network.pores[0], 0.5, {0.25, 4}, 5, batch, open.data());
    EXPECT_EQ(batch.size(), 0u);
}

} // namespace
} // namespace eqnet

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "NetworkFixtures.h"
#include "network/OpenPoreIndex.h"

namespace eqnet {
namespace {

TEST(OpenPoreIndex, GivesOpenPoresNearestFirstInBatches)
{
    // Three pores tie at distance 0.25 from pore 1; pore 5 is exactly at the radius.
    Network network = testing::handMadeNetwork(
        {{0, 0, 0, 0, 1}, {0, 0.25, 0, 0, 1}, {0.25, 0, 0, 0, 1}, {0, 0, -0.25, 0, 1}, {0.5, 0, 0, 0, 1}, {0.75, 0, 0, 0, 1}},
        1.0);
    const std::vector<std::uint8_t> open{1, 1, 1, 1, 1, 1};
    OpenPoreIndex index(network.pores, 6, open);
    index.close(0);
    index.close(2);
    EXPECT_FALSE(index.isOpen(2));
    EXPECT_TRUE(index.isOpen(5));

    std::vector<NeighbourCandidate> batch;
    index.nearestAfter(0, 0.5, {-INFINITY, 0}, 2, batch);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].poreId, 2);
    EXPECT_EQ(batch[1].poreId, 4);
    EXPECT_EQ(batch[1].distance, 0.25);
    // The next batch starts after the last one handed out; pore 6 is beyond the radius.
    index.nearestAfter(0, 0.5, batch.back(), 5, batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].poreId, 5);
    EXPECT_EQ(batch[0].distance, 0.5);
}

} // namespace
} // namespace eqnet

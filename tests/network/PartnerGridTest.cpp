#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <vector>

#include "NetworkFixtures.h"
#include "network/PartnerGrid.h"

namespace eqnet {
namespace {

TEST(PartnerGrid, KeepsEachPoresFreeConnectionsClassAndPositionApart)
{
    // Free counts from 1 to INT_MAX, every class, a pore without a free
    // connection (left out); counts set later down to 0 and below (read as
    // none) and up to INT_MAX.
    NetworkGenerator network = testing::handMadeNetwork({{0.1, 0.1, 0.1, 0.01, 1},
                                                         {0.2, 0.1, 0.1, 0.01, INT_MAX},
                                                         {0.1, 0.2, 0.1, 0.01, 0},
                                                         {0.1, 0.1, 0.2, 0.01, 3},
                                                         {0.9, 0.9, 0.9, 0.01, 1 << 30}},
                                                        1.0);
    const std::vector<int> classes = {3, 0, 2, 1, 2, 0, 0};
    PartnerGrid grid(network, 0.25, classes, 1);
    ASSERT_EQ(grid.size(), 4u);
    std::vector<std::size_t> entryOf(network.pores.size(), PartnerGrid::absent);
    for (std::size_t at = 0; at < grid.size(); ++at) {
        const std::size_t position = grid.positionAt(at);
        ASSERT_LT(position, 5u);
        entryOf[position] = at;
        EXPECT_EQ(grid.freeAt(at), network.pores[position].freeConnections) << "pore " << position;
        EXPECT_EQ(grid.classAt(at), classes[position]) << "pore " << position;
    }
    EXPECT_EQ(entryOf[2], PartnerGrid::absent);

    grid.setFreeAt(entryOf[1], -5);
    grid.setFreeAt(entryOf[3], INT_MAX);
    grid.setFreeAt(entryOf[4], 0);
    EXPECT_EQ(grid.freeAt(entryOf[1]), 0);
    EXPECT_EQ(grid.freeAt(entryOf[3]), INT_MAX);
    EXPECT_EQ(grid.classAt(entryOf[3]), 1);
    EXPECT_EQ(grid.positionAt(entryOf[3]), 3u);
    EXPECT_EQ(grid.classAt(entryOf[1]), 0);
    EXPECT_EQ(grid.positionAt(entryOf[1]), 1u);

    // From pore 0: pore 3 is still open and near; pore 1 has none left;
    // pore 0 itself is its own entry.
    PartnerGrid::SearchScratch scratch;
    std::vector<std::size_t> seen;
    const std::size_t own = grid.forEachOpenNear(network.pores[0], 0, scratch,
                                                 [&](std::size_t at, float) { seen.push_back(grid.positionAt(at)); });
    EXPECT_EQ(own, entryOf[0]);
    EXPECT_EQ(seen, std::vector<std::size_t>{3});
    // Dropping full pores keeps the others' words.
    EXPECT_EQ(grid.dropFullIn(0, grid.columnCount()), 2u);
    std::vector<std::size_t> left;
    for (std::size_t at = 0; at < 2; ++at) {
        left.push_back(grid.positionAt(at));
        EXPECT_EQ(grid.freeAt(at), grid.positionAt(at) == 0 ? 1 : INT_MAX);
        EXPECT_EQ(grid.classAt(at), classes[grid.positionAt(at)]);
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{0, 3}));
}

} // namespace
} // namespace eqnet

/*
 * Checks which pores get joined by interior throats and what is recorded about them. Pores take
 * turns by id, and each joins its nearest candidates first while both sides have free connections,
 * the distance is within the search radius and the pores do not overlap. Connecting also completes
 * the sorted key list, the achieved coordination and the two console lines. The tests that read
 * neighbour or throat lists call listPoreThroats after connectThroats; the others leave it out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "NetworkFixtures.h"
#include "driver/ConsoleTranscript.h"

namespace eqnet {
namespace {

using testing::handMadeNetwork;
using testing::neighboursOf;
using testing::PoreAt;
using testing::throatEnds;
using testing::throatsOf;
using Ends = std::vector<std::pair<int, int>>;

constexpr double small = 1e-9; // radius that never makes spheres overlap here

TEST(ConnectThroats, NearestFirstTiesByIdAndSearchRadiusInclusive)
{
    const double lengthY = 1.0;
    // Computed by the same product as the radius under test, so that pore 4 sits on the limit to
    // the last bit and pore 5 one representable step beyond it.
    const double searchRadius = lengthY * searchRadiusFraction;
    // Pore 1 at the origin; 2 and 3 at the same distance (3 listed first on
    // purpose: only the id decides); 4 exactly at the search radius; 5 just
    // outside it.
    NetworkGenerator network = handMadeNetwork({{0, 0, 0, small, 4},
                                                {0, 0.1, 0, small, 1},
                                                {0.1, 0, 0, small, 1},
                                                {searchRadius, 0, 0, small, 1},
                                                {0, 0, std::nextafter(searchRadius, 1.0), small, 1}},
                                               lengthY);
    network.connectThroats();
    network.listPoreThroats();
    EXPECT_EQ(throatEnds(network), (Ends{{1, 2}, {1, 3}, {1, 4}}));
    // The lists are asked for by zero-based pore index but hold ids that start at 1: index 0 is
    // pore 1, index 2 is pore 3.
    EXPECT_EQ(neighboursOf(network, 0), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(throatsOf(network, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(neighboursOf(network, 2), (std::vector<int>{1}));
    EXPECT_EQ(throatsOf(network, 2), (std::vector<int>{2}));
    // Pore 1 entered with 4 connections and made 3 throats. The one left over shows that pore 5
    // was refused for its distance and not for want of a connection.
    EXPECT_EQ(network.pores[0].freeConnections, 1);
    EXPECT_EQ(network.achievedCoordination, (std::vector<int>{3, 1, 1, 1, 0}));
}

// Pore 1 has a connection for each of the other three, so only the gap can exclude pore 3. Its
// radius is one step above 0.0625, which makes the gap just negative. Pore 4 touches with unequal
// radii: 0.140625 - 0.0625 - 0.078125 is also exactly 0.
TEST(ConnectThroats, GapMustBeAtLeastZero)
{
    // Exact binary fractions: (0.125 - 0.0625) - 0.0625 is exactly 0.
    NetworkGenerator network = handMadeNetwork({{0, 0, 0, 0.0625, 3},
                                                {0.125, 0, 0, 0.0625, 1},
                                                {0, 0.125, 0, std::nextafter(0.0625, 1.0), 1},
                                                {0, 0, 0.140625, 0.078125, 1}},
                                               1.0);
    network.connectThroats();
    EXPECT_EQ(throatEnds(network), (Ends{{1, 2}, {1, 4}}));
}

// The pores stand in a row, 0.01 apart, all within reach of each other, so only the connection
// counts decide. A negative count has to close a pore just as 0 does.
TEST(ConnectThroats, SaturationAndClosedPores)
{
    // Pore 1 has two connections for four candidates; pore 3 has none to give
    // (an inlet pore with coordination 1 would enter with 0, one with 0 at -1).
    NetworkGenerator network = handMadeNetwork({{0, 0, 0, small, 2},
                                                {0.01, 0, 0, small, 3},
                                                {0.02, 0, 0, small, 0},
                                                {0.03, 0, 0, small, 3},
                                                {0.04, 0, 0, small, -1}},
                                               1.0);
    network.connectThroats();
    network.listPoreThroats();
    // 1 joins 2 and 4 (3 is closed), then is full; 2 joins 4; 3 and 5 stay alone.
    EXPECT_EQ(throatEnds(network), (Ends{{1, 2}, {1, 4}, {2, 4}}));
    EXPECT_EQ(network.achievedCoordination, (std::vector<int>{2, 2, 0, 2, 0}));
    // Every throat adds one entry to both lists of an end pore, so the two must stay equally long.
    for (std::size_t p = 0; p < network.poreLists.poreCount(); ++p) {
        EXPECT_EQ(neighboursOf(network, p).size(), throatsOf(network, p).size());
    }
}

TEST(ConnectThroats, IdsFollowBoundaryThroatsAndKeysAreSortedHalfSums)
{
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    NetworkGenerator network
        = handMadeNetwork({{0, 0, 0, 1e-5, 2}, {0.01, 0, 0, 2e-5, 2}, {0.5, 0.5, 0.5, 3e-5, 1}}, 1.0);
    // Two boundary throats made by placement before connection.
    for (const int id : {1, 2}) {
        network.throatLinks.push_back({network.inletReservoirId(), id, ThroatLink::noRow});
        network.sizeKeysByThroat.push_back(5.0 - id);
    }
    // Two boundary throats and one interior throat make 3, hence 0 percent unconnected. The third
    // pore is too far away to add another.
    network.expectedThroats = 3;
    network.connectThroats(transcript);
    ASSERT_EQ(network.throatCount(), 3u);
    const Throat interior = network.throat(2);
    const double interiorKey = network.throatSizeKey(network.throatLinks[2]);
    EXPECT_EQ(interior.id, 3);
    EXPECT_EQ(interior.pore1.id, 1);
    EXPECT_EQ(interior.pore2.id, 2);
    EXPECT_EQ(interior.pore1.length, network.pores[0].length);
    EXPECT_EQ(interior.pore2.length, network.pores[1].length);
    // The key of an interior throat is the mean of the size keys of its end pores.
    EXPECT_EQ(interiorKey, (sizeKeyOf(network.pores[1]) + sizeKeyOf(network.pores[0])) * 0.5);
    EXPECT_EQ(network.sortedThroatSizeKeys, (std::vector<double>{interiorKey, 3.0, 4.0}));
    EXPECT_EQ(console.str(), "\nTotal throat number connected =\t\t\t3\nPercentage of unconnected throats =\t\t0\n");
}

// The share is (expected - made) / expected in percent, with one throat made. Expecting 3 gives 2
// / 3, printed with the stream's six digits as 66.6667. Expecting -2 gives -3 / -2, so 150.
// Expecting 0 would divide by zero and has to print 0.
TEST(ConnectThroats, ReportsUnconnectedShare)
{
    struct Case {
        std::int64_t expected;
        const char* percentage;
    };
    // Two pores, one throat made.
    for (const Case& c : {Case{3, "66.6667"}, Case{0, "0"}, Case{1, "0"}, Case{-2, "150"}}) {
        std::ostringstream console;
        ConsoleTranscript transcript(console, nullptr);
        NetworkGenerator network = handMadeNetwork({{0, 0, 0, small, 1}, {0.01, 0, 0, small, 1}}, 1.0);
        network.expectedThroats = c.expected;
        network.connectThroats(transcript);
        EXPECT_EQ(console.str(),
                  std::string("\nTotal throat number connected =\t\t\t1\nPercentage of unconnected throats =\t\t")
                      + c.percentage + "\n");
    }
}

// A lone pore has five free connections but no partner. The achieved coordination must still have
// one entry per pore, and none when there are no pores.
TEST(ConnectThroats, NoInteriorThroatWithZeroOrOnePore)
{
    for (const std::vector<PoreAt>& pores : {std::vector<PoreAt>{}, std::vector<PoreAt>{{0, 0, 0, small, 5}}}) {
        NetworkGenerator network = handMadeNetwork(pores, 1.0);
        network.connectThroats();
        EXPECT_TRUE((network.throatCount() == 0));
        EXPECT_EQ(network.achievedCoordination.size(), pores.size());
    }
}

} // namespace
} // namespace eqnet

/*
 * Checks how each throat receives a row of the throat table and how reservoir ends are renumbered
 * afterwards. A throat's size key is looked up among the sorted keys, the position found is the
 * row to start from, and a row too wide for either end pore sends the throat down to narrower
 * rows. The position taken is then cleared to 0.0, so the outcome for one throat depends on those
 * before it. Networks come from one builder whose row values let a test read back which row was
 * taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ReferencePhases.h"
#include "base/RunError.h"
#include "network/NetworkGenerator.h"

namespace eqnet {
namespace {

// A network of pores with the given radii (ids 1..n, then the reservoirs)
// and throats given as (pore1, pore2, key); rows are throat radii, ascending.
struct AssignmentCase {
    std::vector<double> poreRadii;
    struct ThroatPlan {
        int pore1;
        int pore2;
        double key;
    };
    std::vector<ThroatPlan> throats;
    std::vector<double> rowRadii;
};

// Fills only what assignment and renumbering use here, skipping placement and connection.
// numThroatsDesired follows the number of rows, which the error message for an empty table quotes.
NetworkGenerator build(const AssignmentCase& c)
{
    NetworkGenerator network;
    network.numPores = static_cast<int>(c.poreRadii.size());
    network.numThroatsDesired = static_cast<int>(c.rowRadii.size());
    int id = 1;
    for (const double radius : c.poreRadii) {
        Pore pore;
        pore.id = id++;
        pore.radius = radius;
        network.pores.push_back(pore);
    }
    // The reservoirs must come straight after the pores: with n pores the inlet has id n + 1 and
    // the outlet n + 2, and the cases refer to them by these ids.
    for (int k = 0; k < 2; ++k) {
        Pore reservoir;
        reservoir.id = id++;
        reservoir.radius = reservoirRadius;
        network.pores.push_back(reservoir);
    }
    for (const auto& planned : c.throats) {
        // Links and keys are parallel: entry k of both belongs to throat k. The sorted list holds
        // the same keys but loses that link, so it has to be searched by value.
        network.throatLinks.push_back({planned.pore1, planned.pore2, ThroatLink::noRow});
        network.sizeKeysByThroat.push_back(planned.key);
        network.sortedThroatSizeKeys.push_back(planned.key);
    }
    // std::sort needs a strict weak order, which a plain < does not give once NaN keys occur, as
    // they do in the large test.
    std::sort(network.sortedThroatSizeKeys.begin(), network.sortedThroatSizeKeys.end(), detail::keyLess);
    for (std::size_t row = 0; row < c.rowRadii.size(); ++row) {
        const double n = static_cast<double>(row + 1);
        // The fields are radius, total length, length, volume, shape factor, which is not the
        // column order of the file. Multiples of the row number keep the rows distinct.
        network.throatData.push_back({c.rowRadii[row], 10 * n, 20 * n, 30 * n, 40 * n});
    }
    return network;
}

// The row each throat took, recognised by its total length (10 × (row + 1)).
std::vector<int> rowsTaken(const NetworkGenerator& network)
{
    std::vector<int> rows;
    for (const Throat& throat : network.allThroats()) {
        // Adding 0.5 before the cast rounds to the nearest whole number: row 2 has total length
        // 30, so 3.5 becomes 3 and then 2.
        rows.push_back(static_cast<int>(throat.totalLength / 10.0 + 0.5) - 1);
    }
    return rows;
}

TEST(AssignThroatProperties, RankMatchingWalkAndClearing)
{
    struct Case {
        const char* what;
        AssignmentCase network;
        std::vector<int> rows;
        std::int64_t walked;
        std::int64_t onRowZero;
    };
    // In the third case throat 2 matches position 1, finds 0.2 wider than 0.15 and ends on row 0.
    // Position 0 is cleared, not 1, so throat 3 matches position 1 again and walks too. In the
    // fourth, throat 1 counts as walked although it starts on row 0 and cannot move, which makes
    // the count 2. In the last, 1.9e-05 fits the reservoir and 2e-05 does not.
    const Case cases[] = {
        {"equal keys: the first clears its position, the second takes the next",
         {{1.0, 1.0}, {{1, 2, 0.5}, {1, 2, 0.5}, {1, 2, 0.7}}, {0.1, 0.2, 0.3}},
         {0, 1, 2},
         0,
         1},
        {"a row wider than an end pore walks down to the highest row that fits",
         {{0.25, 1.0}, {{1, 2, 0.1}, {1, 2, 0.2}, {2, 1, 0.9}}, {0.1, 0.2, 0.3}},
         {0, 1, 1},
         1,
         1},
        {"after a walk the matched position keeps its key; the walked-to one is cleared again",
         {{0.15, 1.0}, {{1, 2, 0.1}, {1, 2, 0.3}, {1, 2, 0.3}}, {0.1, 0.2, 0.3}},
         {0, 0, 0},
         2,
         3},
        {"nothing fits: row 0, also when matched at position 0",
         {{0.01, 1.0}, {{1, 2, 0.1}, {1, 2, 0.2}}, {0.1, 0.2}},
         {0, 0},
         2,
         2},
        {"a key of 0.0 matches the first position holding 0.0, a cleared one included",
         {{1.0, 1.0}, {{1, 2, 0.0}, {1, 2, 0.0}, {1, 2, 0.4}, {1, 2, 0.0}}, {0.1, 0.2, 0.3, 0.4}},
         {0, 0, 3, 0},
         0,
         3},
        {"boundary throats are limited by the reservoir radius",
         {{1.0}, {{2, 1, 0.1}, {1, 3, 0.2}}, {1.9e-05, 2e-05}},
         {0, 0},
         1,
         2},
    };
    for (const Case& c : cases) {
        NetworkGenerator network = build(c.network);
        network.assignThroatProperties();
        EXPECT_EQ(rowsTaken(network), c.rows) << c.what;
        EXPECT_EQ(network.throatsWalkedDown, c.walked) << c.what;
        EXPECT_EQ(network.throatsOnRowZero, c.onRowZero) << c.what;
    }
}

// Enough throats and pores for the ranks and the fitting rows to be found
// in many stretches: long runs of equal keys and radii (NaN keys among
// them) cross the stretch ends. The rows match the plain scans' on any
// number of threads.
TEST(AssignThroatProperties, MatchesThePlainScansAcrossStretches)
{
    AssignmentCase large;
    for (int p = 0; p < 4000; ++p) {
        // Even entries are wide enough for every row. Odd ones lie between 0.1 and 0.9, so throats
        // ending there often have to walk, and some row always fits because the rows start at
        // 1e-4.
        large.poreRadii.push_back(p % 2 == 0 ? 1.0 : 0.1 + 0.8 * ((p * 7919) % 1000) / 1000.0);
    }
    const double keys[] = {0.1, 0.3, 0.3, 0.0, 0.5, std::numeric_limits<double>::quiet_NaN(), 0.3};
    for (std::int64_t t = 0; t < 9000; ++t) {
        const auto pore1 = static_cast<int>(1 + (t * 7919) % 4000);
        // The ends never coincide: the two products differ by 96810 t, which is even, and adding
        // 13 makes the difference odd, so it cannot be a multiple of 4000.
        const auto pore2 = static_cast<int>(1 + (t * 104729 + 13) % 4000);
        // The value 0.3 fills three of the seven places, so roughly 3900 of the 9000 throats share
        // it. The 0.0 keys equal the value of cleared positions, so they keep matching as clearing
        // goes on.
        large.throats.push_back({pore1, pore2, keys[(t / 5 + t % 3) % 7]});
    }
    for (int row = 0; row < 9000; ++row) {
        large.rowRadii.push_back(1e-4 * (row + 1));
    }
    NetworkGenerator plain = build(large);
    reference::assignThroatProperties(plain);
    for (const int threads : {1, 7}) {
        // Built afresh for each thread count, because assignment overwrites the sorted keys it
        // searches.
        NetworkGenerator fast = build(large);
        fast.assignThroatProperties(silentObserver(), threads);
        EXPECT_EQ(rowsTaken(fast), rowsTaken(plain)) << threads << " threads";
        EXPECT_EQ(fast.throatsWalkedDown, plain.throatsWalkedDown) << threads << " threads";
        EXPECT_EQ(fast.throatsOnRowZero, plain.throatsOnRowZero) << threads << " threads";
    }
}

TEST(AssignThroatProperties, CopiesRowAndDerivesClayVolume)
{
    NetworkGenerator network = build({{1.0, 1.0}, {{1, 2, 0.5}}, {0.25}});
    network.throatData[0] = {0.25, 1.2e-4, 6.6e-5, 2.02e-14, 0.0295};
    network.assignThroatProperties();
    const Throat throat = network.throat(0);
    EXPECT_EQ(throat.radius, 0.25);
    EXPECT_EQ(throat.totalLength, 1.2e-4);
    EXPECT_EQ(throat.length, 6.6e-5);
    EXPECT_EQ(throat.volume, 2.02e-14);
    EXPECT_EQ(throat.shapeFactor, 0.0295);
    // The clay volume has no column in the table; it is computed from the row's volume, here about
    // 6.73e-15.
    EXPECT_EQ(throat.clayVolume, (2.02e-14 * 0.25) * 1.3333333333333333);
    // The throat fitted at its matched position, so that position is the one cleared.
    EXPECT_EQ(network.sortedThroatSizeKeys[0], 0.0);
}

TEST(AssignThroatProperties, StaysInsideItsTables)
{
    // Throat 1 walks from position 1 to 0 and clears it; throat 2 shares the
    // key that stood there, so no position holds it any more: it starts from
    // its rank (0) instead of one past the last key.
    NetworkGenerator lost = build({{0.15, 1.0, 1.0}, {{1, 2, 0.2}, {2, 3, 0.1}, {2, 3, 0.1}}, {0.1, 0.2, 0.3}});
    // Both lists are replaced because the builder would have sorted 0.1, 0.1, 0.2, leaving throat
    // 2 a second 0.1 to find. Here each key stands once, so clearing position 0 removes the only
    // one.
    lost.sortedThroatSizeKeys = {0.1, 0.2, 0.3};
    lost.sizeKeysByThroat = {0.2, 0.1, 0.3};
    lost.assignThroatProperties();
    EXPECT_EQ(rowsTaken(lost), (std::vector<int>{0, 0, 2}));

    // More throats than rows: positions past the last row start from the last row.
    NetworkGenerator shortTable = build({{1.0, 1.0}, {{1, 2, 0.1}, {1, 2, 0.2}, {1, 2, 0.3}, {1, 2, 0.4}}, {0.1, 0.2}});
    shortTable.assignThroatProperties();
    EXPECT_EQ(rowsTaken(shortTable), (std::vector<int>{0, 1, 1, 1}));
}

TEST(AssignThroatProperties, ThroatsWithoutRowsAreAnInputError)
{
    NetworkGenerator network = build({{1.0, 1.0}, {{1, 2, 0.1}}, {}});
    try {
        network.assignThroatProperties();
        ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "throatData.txt: the network has 1 throats but the throat table has no rows (the desired number of "
                  "throats in default.dat is 0); expected at least one row");
    }
    // An empty table is an error only if some throat needs a row.
    NetworkGenerator empty = build({{1.0}, {}, {}});
    EXPECT_NO_THROW(empty.assignThroatProperties());
}

// With two pores the inlet is 3 and the outlet 4; they become -1 and 0. The order of the two ends
// is kept, so an inlet may stand first and an outlet second.
TEST(RenumberReservoirEnds, RewritesOnlyReservoirEnds)
{
    NetworkGenerator network = build({{1.0, 1.0}, {{3, 1, 0.1}, {2, 4, 0.2}, {1, 2, 0.3}}, {0.1, 0.2, 0.3}});
    network.renumberReservoirEnds();
    EXPECT_EQ(network.throatLinks[0].pore1, -1);
    EXPECT_EQ(network.throatLinks[0].pore2, 1);
    EXPECT_EQ(network.throatLinks[1].pore1, 2);
    EXPECT_EQ(network.throatLinks[1].pore2, 0);
    EXPECT_EQ(network.throatLinks[2].pore1, 1);
    EXPECT_EQ(network.throatLinks[2].pore2, 2);
}

} // namespace
} // namespace eqnet

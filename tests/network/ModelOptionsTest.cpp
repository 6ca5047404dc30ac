#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NetworkFixtures.h"
#include "base/RunError.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using testing::handMadeNetwork;
using testing::PoreAt;
using testing::throatEnds;
using Ends = std::vector<std::pair<int, int>>;

constexpr double small = 1e-9; // radius that never makes spheres overlap here

ThroatDataRow rowOf(double radius, double totalLength = 1e-4)
{
    ThroatDataRow row;
    row.radius = radius;
    row.totalLength = totalLength;
    row.length = totalLength / 4;
    row.volume = radius * 1e-6;
    row.shapeFactor = 0.03;
    return row;
}

// Pores 1..n of the given radii (positions unused), the two reservoirs, and
// one throat per (pore1, pore2, key); rows of the given radii, ascending.
NetworkGenerator assignmentNetwork(const std::vector<double>& poreRadii,
                                   const std::vector<std::tuple<int, int, double>>& throats,
                                   const std::vector<double>& rowRadii)
{
    std::vector<PoreAt> layout;
    for (const double radius : poreRadii) {
        layout.push_back({0, 0, 0, radius, 1});
    }
    NetworkGenerator network = handMadeNetwork(layout, 1.0);
    for (const auto& [pore1, pore2, key] : throats) {
        network.throatLinks.push_back({pore1, pore2, ThroatLink::noRow});
        network.sizeKeysByThroat.push_back(key);
        network.sortedThroatSizeKeys.push_back(key);
    }
    std::sort(network.sortedThroatSizeKeys.begin(), network.sortedThroatSizeKeys.end());
    for (const double radius : rowRadii) {
        network.throatData.push_back(rowOf(radius));
    }
    network.numThroatsDesired = static_cast<int>(rowRadii.size());
    return network;
}

std::vector<double> throatRadii(const NetworkGenerator& network)
{
    std::vector<double> radii;
    for (const Throat& throat : network.allThroats()) {
        radii.push_back(throat.radius);
    }
    return radii;
}

// ---- search radius ----

TEST(FixedSearchRadius, SameThroatsInABoxTwiceAsLarge)
{
    // Pore 1 reaches pore 2 at 0.1 and pore 3 at 0.25: within 15 % of a box
    // of 2 but not of 1. A radius in metres joins the same pores in both.
    const std::vector<PoreAt> layout = {{0, 0, 0, small, 2}, {0.1, 0, 0, small, 1}, {0, 0.25, 0, small, 1}};
    auto throatsIn = [&](double box, bool fixed) {
        NetworkGenerator network = handMadeNetwork(layout, box);
        if (fixed) {
            network.fixedSearchRadius = 0.2;
        }
        network.connectThroats();
        return throatEnds(network);
    };
    EXPECT_EQ(throatsIn(1.0, false), (Ends{{1, 2}}));
    EXPECT_EQ(throatsIn(2.0, false), (Ends{{1, 2}, {1, 3}}));
    EXPECT_EQ(throatsIn(1.0, true), (Ends{{1, 2}}));
    EXPECT_EQ(throatsIn(2.0, true), (Ends{{1, 2}}));
}

TEST(FixedSearchRadius, IsTheLongestFiniteTotalLengthOfTheTable)
{
    NetworkGenerator network;
    network.lengthY = 1.0;
    network.throatData = {rowOf(1e-6, 2e-4), rowOf(2e-6, 5e-4), rowOf(3e-6, std::numeric_limits<double>::infinity()),
                          rowOf(4e-6, 3e-4)};
    network.applyModelOptions({});
    EXPECT_EQ(network.connectionRadius(), 0.15);
    ModelOptions fixed;
    fixed.fixedSearchRadius = true;
    network.applyModelOptions(fixed);
    EXPECT_EQ(network.connectionRadius(), 5e-4);
}

// ---- rows over the whole table ----

TEST(FullTableRanks, SpreadRowGivesEveryRowItsShare)
{
    struct Case {
        std::size_t throats;
        std::size_t rows;
        std::vector<std::size_t> expected; // row of rank 0, 1, ...
    };
    const std::vector<Case> cases = {
        {5, 5, {0, 1, 2, 3, 4}}, // as many throats as rows: the same rank
        {3, 6, {1, 3, 5}}, // fewer throats: spread up to the widest rows
        {4, 2, {0, 0, 1, 1}}, // more throats: each row twice
        {1, 7, {3}}, // one throat: the middle row
        {3, 1000000000, {166666666, 500000000, 833333333}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> rows;
        for (std::size_t rank = 0; rank < c.throats; ++rank) {
            rows.push_back(spreadRow(rank, c.throats, c.rows));
        }
        EXPECT_EQ(rows, c.expected) << c.throats << " throats, " << c.rows << " rows";
    }
}

TEST(FullTableRanks, FewerThroatsThanRowsReachTheWidestRows)
{
    // Four throats between wide pores, eight rows: the default run uses rows
    // 0-3 only; spread ranks take rows 1, 3, 5 and 7, in key order.
    const std::vector<std::tuple<int, int, double>> throats = {{1, 2, 0.4}, {1, 2, 0.1}, {1, 2, 0.3}, {1, 2, 0.2}};
    const std::vector<double> rows = {1e-6, 2e-6, 3e-6, 4e-6, 5e-6, 6e-6, 7e-6, 8e-6};
    NetworkGenerator ranked = assignmentNetwork({1e-4, 1e-4}, throats, rows);
    ranked.assignThroatProperties();
    EXPECT_EQ(throatRadii(ranked), (std::vector<double>{4e-6, 1e-6, 3e-6, 2e-6}));
    NetworkGenerator spread = assignmentNetwork({1e-4, 1e-4}, throats, rows);
    spread.assignThroatPropertiesOverWholeTable();
    EXPECT_EQ(throatRadii(spread), (std::vector<double>{8e-6, 2e-6, 6e-6, 4e-6}));
}

TEST(FullTableRanks, RowTooWideForAnEndTakesTheWidestThatFits)
{
    // Rank 1 spreads to row 1 (3 µm), but pore 3 is 2.5 µm wide.
    NetworkGenerator network
        = assignmentNetwork({1e-4, 1e-4, 2.5e-6}, {{1, 2, 0.1}, {1, 3, 0.2}}, {1e-6, 2e-6, 3e-6, 4e-6});
    network.assignThroatPropertiesOverWholeTable();
    EXPECT_EQ(throatRadii(network), (std::vector<double>{2e-6, 2e-6}));
    EXPECT_EQ(network.throatsWalkedDown, 1);
}

TEST(RandomFittingRows, EveryRowOnceAndNoThroatWiderThanItsEnds)
{
    // Narrower ends of 1..6 µm and rows of 1..6 µm: only one assignment lets
    // no throat be wider than its ends, whatever is drawn.
    const std::vector<double> rows = {1e-6, 2e-6, 3e-6, 4e-6, 5e-6, 6e-6};
    std::vector<double> poreRadii = {1e-4};
    std::vector<std::tuple<int, int, double>> throats;
    for (int k = 1; k <= 6; ++k) {
        poreRadii.push_back(rows[static_cast<std::size_t>(k - 1)]);
        throats.emplace_back(1, k + 1, 0.5); // equal keys: the rank says nothing
    }
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        NetworkGenerator network = assignmentNetwork(poreRadii, throats, rows);
        MersenneTwister generator;
        generator.seedWithWord(seed);
        network.assignRandomFittingRows(generator);
        EXPECT_EQ(throatRadii(network), rows) << seed;
        EXPECT_EQ(network.throatsWalkedDown, 0);
    }
}

TEST(RandomFittingRows, DrawsAmongTheFittingThroatsReproducibly)
{
    // Forty throats between equal wide pores and forty rows: every row is
    // used once, the draw decides which throat takes it, and the same seed
    // gives the same throats.
    std::vector<std::tuple<int, int, double>> throats;
    std::vector<double> rows;
    for (int k = 0; k < 40; ++k) {
        throats.emplace_back(1, 2, 0.01 * k);
        rows.push_back((k + 1) * 1e-7);
    }
    auto assigned = [&](std::uint32_t seed) {
        NetworkGenerator network = assignmentNetwork({1e-4, 1e-4}, throats, rows);
        MersenneTwister generator;
        generator.seedWithWord(seed);
        network.assignRandomFittingRows(generator);
        return throatRadii(network);
    };
    const std::vector<double> first = assigned(7);
    std::vector<double> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, rows);
    EXPECT_EQ(assigned(7), first);
    EXPECT_NE(assigned(8), first);
    EXPECT_NE(first, rows); // not by rank
}

TEST(RandomFittingRows, RowThatFitsNoThroatGoesToTheWidestEnds)
{
    NetworkGenerator network = assignmentNetwork({1e-4, 2e-6, 3e-6}, {{1, 2, 0.1}, {1, 3, 0.2}}, {1e-6, 5e-6});
    MersenneTwister generator;
    generator.seedWithWord(1);
    network.assignRandomFittingRows(generator);
    EXPECT_EQ(throatRadii(network), (std::vector<double>{1e-6, 5e-6}));
    EXPECT_EQ(network.throatsWalkedDown, 1);
}

// ---- boundary ----

TEST(BoundaryFromData, SlabAndReservoirComeFromTheTable)
{
    NetworkGenerator network;
    network.storeParameters(1.0, 1.0, 1.0, 0, 3);
    network.throatData = {rowOf(1e-6, 1e-4), rowOf(3e-5, 2e-4), rowOf(2e-6, 3e-4)};
    network.applyModelOptions({});
    EXPECT_EQ(network.boundaryWidth, 0.022);
    EXPECT_EQ(network.reservoirPoreRadius, reservoirRadius);
    ModelOptions boundary;
    boundary.boundaryFromData = true;
    network.applyModelOptions(boundary);
    EXPECT_DOUBLE_EQ(network.boundaryWidth, 1e-4);
    EXPECT_EQ(network.reservoirPoreRadius, 3e-5);
}

TEST(BoundaryFromData, ReservoirNoLongerLimitsBoundaryThroats)
{
    // A boundary throat of a 50 µm pore: the 19.2 µm reservoir keeps it at
    // the 10 µm row; a reservoir as wide as the widest row lets it take 40 µm.
    auto boundaryThroatRadius = [](double reservoir) {
        NetworkGenerator network = assignmentNetwork({5e-5}, {{2, 1, 0.5}}, {1e-5, 4e-5});
        network.pores[1].radius = reservoir; // the inlet reservoir, id 2
        network.assignThroatPropertiesOverWholeTable();
        return network.throat(0).radius;
    };
    EXPECT_EQ(boundaryThroatRadius(reservoirRadius), 1e-5);
    EXPECT_EQ(boundaryThroatRadius(4e-5), 4e-5);
}

// ---- clay and lengths ----

TEST(ClayFraction, EveryClayVolumeIsTheShareOfItsVolume)
{
    NetworkGenerator network = assignmentNetwork({1e-4, 1e-4}, {{1, 2, 0.1}}, {1e-6});
    network.pores[0].volume = 3.0;
    network.pores[1].volume = 0.5;
    network.throatLinks[0].row = 0;
    network.throatData[0].volume = 2.0;
    for (const double fraction : {0.0, 0.25}) {
        network.applyClayFraction(fraction);
        EXPECT_EQ(network.pores[0].clayVolume, 3.0 * fraction);
        EXPECT_EQ(network.pores[1].clayVolume, 0.5 * fraction);
        EXPECT_EQ(network.throat(0).clayVolume, 2.0 * fraction);
    }
}

TEST(LengthsFromDistance, InteriorConduitsSpanTheirPoreCentres)
{
    // Pores 1 and 2 are 5 apart (3-4-5), their conduit 1 + 2 + 7 = 10 long:
    // every piece halves and the total length is the distance. The boundary
    // throat and a conduit of length 0 stay as they are.
    NetworkGenerator network = handMadeNetwork({{0, 0, 0, small, 2}, {3, 4, 0, small, 2}, {1, 0, 0, small, 1}}, 10.0);
    Throat interior;
    interior.pore1 = {1, 1.0};
    interior.pore2 = {2, 7.0};
    interior.length = 2.0;
    interior.totalLength = 99.0;
    Throat boundary;
    boundary.pore1 = {network.inletReservoirId(), 3.0};
    boundary.pore2 = {1, 2.0};
    boundary.length = 1.0;
    boundary.totalLength = 6.0;
    Throat empty;
    empty.pore1 = {1, 0.0};
    empty.pore2 = {3, 0.0};
    empty.totalLength = 4.0;
    for (const Throat& throat : {interior, boundary, empty}) {
        network.addThroat(throat);
    }
    network.tieLengthsToDistance();
    const Throat tied = network.throat(0);
    EXPECT_EQ(tied.pore1.length, 0.5);
    EXPECT_EQ(tied.length, 1.0);
    EXPECT_EQ(tied.pore2.length, 3.5);
    EXPECT_EQ(tied.totalLength, 5.0);
    const Throat kept = network.throat(1);
    EXPECT_EQ(kept.pore1.length, 3.0);
    EXPECT_EQ(kept.pore2.length, 2.0);
    EXPECT_EQ(kept.length, 1.0);
    EXPECT_EQ(kept.totalLength, 6.0);
    EXPECT_EQ(network.throat(2).totalLength, 4.0);
}

TEST(LengthsFromDistance, EachThroatKeepsItsOwnRowWhereverTheRowsLie)
{
    // Each throat takes its own copy of its row: rows shared by several
    // throats, rows read by a chain of throats, a cycle of three, a row read
    // by its own throat, a throat without a row and rows no throat reads,
    // more throats than rows.
    NetworkGenerator network = handMadeNetwork({{0, 0, 0, small, 9}, {1, 0, 0, small, 9}}, 1.0);
    network.throatData.clear();
    for (int r = 0; r < 9; ++r) {
        network.throatData.push_back({.radius = 1.0 + r, .volume = 10.0 + r, .shapeFactor = 20.0 + r});
    }
    const std::vector<std::int32_t> rows{4, 0, 1, 2, 2, 6, 7, 5, 8, ThroatLink::noRow, 1, 3, 3};
    network.throatLinks.clear();
    for (const std::int32_t row : rows) {
        network.throatLinks.push_back({1, 2, row});
    }
    network.tieLengthsToDistance();
    ASSERT_EQ(network.throatData.size(), rows.size());
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const Throat throat = network.throat(t);
        const double row = rows[t] == ThroatLink::noRow ? -1.0 : rows[t];
        EXPECT_EQ(throat.radius, rows[t] == ThroatLink::noRow ? 0.0 : 1.0 + row) << "throat " << t + 1;
        EXPECT_EQ(throat.volume, rows[t] == ThroatLink::noRow ? 0.0 : 10.0 + row) << "throat " << t + 1;
        EXPECT_EQ(throat.shapeFactor, rows[t] == ThroatLink::noRow ? 0.0 : 20.0 + row) << "throat " << t + 1;
        EXPECT_EQ(network.throatLinks[t].row, static_cast<std::int32_t>(t));
    }
}

// ---- partners drawn ----

// Pores at random in a unit box, most asking for 1 to 6 connections and
// every 25th for 16 to 24, all small enough never to overlap.
NetworkGenerator scatteredNetwork(int count, std::uint32_t seed)
{
    MersenneTwister generator;
    generator.seedWithWord(seed);
    std::vector<PoreAt> layout;
    for (int i = 0; i < count; ++i) {
        const double x = generator.nextUnit(1.0);
        const double y = generator.nextUnit(1.0);
        const double z = generator.nextUnit(1.0);
        const int coordination = i % 25 == 0 ? 16 + i % 9 : 1 + i % 6;
        layout.push_back({x, y, z, small, coordination});
    }
    NetworkGenerator network = handMadeNetwork(layout, 1.0);
    const double spacing = std::cbrt(1.0 / count);
    network.fixedSearchRadius = 4 * spacing;
    network.meanConduitLength = spacing;
    return network;
}

// Share of the connections asked for that pores with at least `least` got.
double shareGranted(const NetworkGenerator& network, int least)
{
    double asked = 0;
    double got = 0;
    for (int i = 0; i < network.numPores; ++i) {
        const Pore& pore = network.pores[static_cast<std::size_t>(i)];
        if (pore.coordinationNumber >= least) {
            asked += pore.coordinationNumber;
            got += static_cast<double>(network.poreLists.neighboursOf(static_cast<std::size_t>(i)).size());
        }
    }
    return got / asked;
}

TEST(ReachCoordination, MoreThroatEndsThanCanBeCountedAreAnError)
{
    // Three pores asking for 2^31 - 1 connections each: more throat ends
    // than the lists of joined pores can number.
    const int most = std::numeric_limits<int>::max();
    NetworkGenerator network = handMadeNetwork(
        {{0.1, 0.1, 0.1, small, most}, {0.5, 0.5, 0.5, small, most}, {0.9, 0.9, 0.9, small, most}}, 1.0);
    network.fixedSearchRadius = 0.5;
    network.meanConduitLength = 0.5;
    MersenneTwister generator;
    generator.seedWithWord(1);
    try {
        network.makeInteriorThroatsByDraw(generator);
        FAIL() << "expected a RunError";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "PoreData.txt: the coordination numbers of the pores add up to more than "
                  "4294967295 throat ends; expected at most that many");
    }
    EXPECT_TRUE(network.throatLinks.empty());
}

TEST(ReachCoordination, PoresThatAskForManyGetThem)
{
    NetworkGenerator nearestFirst = scatteredNetwork(3000, 11);
    nearestFirst.connectThroats();
    nearestFirst.listPoreThroats();
    NetworkGenerator drawn = scatteredNetwork(3000, 11);
    MersenneTwister generator;
    generator.seedWithWord(5);
    drawn.makeInteriorThroatsByDraw(generator);
    drawn.listPoreThroats();
    // Nearest first leaves the pores that ask for 16 or more with about 86 %
    // of their connections; drawn partners give them about 95 % (those near
    // the faces of the box have too few pores around them), and all pores 99 %.
    EXPECT_LT(shareGranted(nearestFirst, 16), 0.9);
    EXPECT_GT(shareGranted(drawn, 16), 0.94);
    EXPECT_GT(shareGranted(drawn, 1), 0.98);
}

TEST(ReachCoordination, ThroatsKeepTheRulesOfTheConnectionAndAreReproducible)
{
    auto connected = [](std::uint32_t seed) {
        NetworkGenerator network = scatteredNetwork(1500, 3);
        // Some pores wide enough to overlap their neighbours.
        for (std::size_t k = 0; k < 1500; k += 7) {
            network.pores[k].radius = 0.03;
        }
        MersenneTwister generator;
        generator.seedWithWord(seed);
        network.makeInteriorThroatsByDraw(generator);
        network.listPoreThroats();
        return network;
    };
    const NetworkGenerator network = connected(9);
    std::set<std::pair<int, int>> pairs;
    for (const Throat& throat : network.allThroats()) {
        const Pore& a = network.poreById(throat.pore1.id);
        const Pore& b = network.poreById(throat.pore2.id);
        const double distance
            = std::sqrt((b.z - a.z) * (b.z - a.z) + (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        EXPECT_LE(distance, network.connectionRadius());
        EXPECT_GE((distance - a.radius) - b.radius, 0.0);
        EXPECT_TRUE(pairs.insert(std::minmax(throat.pore1.id, throat.pore2.id)).second) << "a pair joined twice";
        EXPECT_EQ(throat.id, static_cast<int>(pairs.size()));
    }
    for (int i = 0; i < network.numPores; ++i) {
        const Pore& pore = network.pores[static_cast<std::size_t>(i)];
        EXPECT_GE(pore.freeConnections, 0);
        const auto neighbourIds = network.poreLists.neighboursOf(static_cast<std::size_t>(i));
        const auto throatIds = network.poreLists.throatsOf(static_cast<std::size_t>(i));
        EXPECT_EQ(static_cast<int>(neighbourIds.size()), pore.coordinationNumber - pore.freeConnections);
        ASSERT_EQ(neighbourIds.size(), throatIds.size());
        for (std::size_t c = 0; c < throatIds.size(); ++c) {
            const Throat throat = network.throat(static_cast<std::size_t>(throatIds[c] - 1));
            EXPECT_EQ(throat.pore1.id == pore.id ? throat.pore2.id : throat.pore1.id, neighbourIds[c]);
        }
    }
    EXPECT_EQ(throatEnds(connected(9)), throatEnds(network));
    EXPECT_NE(throatEnds(connected(10)), throatEnds(network));
}

} // namespace
} // namespace eqnet

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "NetworkFixtures.h"
#include "base/RunError.h"
#include "format/StatisticsWriter.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"
#include "network/ResampleStatistics.h"
#include "network/SampleStatistics.h"
#include "network/SizeClasses.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using testing::handMadeNetwork;
using testing::PoreAt;

// ---- the fourth file: written by the statistics, read back, resampled ----

Throat throatOf(ThroatEnd pore1, ThroatEnd pore2, double radius)
{
    Throat throat;
    throat.pore1 = pore1;
    throat.pore2 = pore2;
    throat.radius = radius;
    throat.shapeFactor = 0.03;
    throat.totalLength = 1e-4;
    throat.length = 5e-5;
    throat.volume = 1e-15;
    return throat;
}

// Pore 1 (r 10 µm at x 0.1 mm) between the inlet and pore 2 (r 20 µm at
// (0.4, 0.4, 0) mm), pore 2 between pore 1 and the outlet; box 1 mm.
NetworkGenerator linkedNetwork()
{
    NetworkGenerator network = handMadeNetwork({{1e-4, 0, 0, 1e-5, 2}, {4e-4, 4e-4, 0, 2e-5, 2}}, 1e-3);
    network.pores.resize(2); // a read network has no reservoir records
    network.addThroat(throatOf({-1, 9e-5}, {1, 2e-5}, 1e-6));
    network.addThroat(throatOf({1, 4e-5}, {2, 1e-5}, 2e-6));
    network.addThroat(throatOf({2, 3e-5}, {0, 7e-5}, 3e-6));
    return network;
}

TEST(ThroatEnds, StatisticsOfANetworkRecordWhereEachThroatRowSat)
{
    const Statistics statistics = sampleStatistics(linkedNetwork());
    ASSERT_EQ(statistics.throatEnds.size(), 3u);
    const auto& ends = statistics.throatEnds;
    // The inlet throat: its pore first, distance from x = 0, the pore's side then the reservoir's.
    EXPECT_EQ(ends[0].side, -1);
    EXPECT_EQ(ends[0].radius1, 1e-5);
    EXPECT_EQ(ends[0].radius2, 0.0);
    EXPECT_EQ(ends[0].distance, 1e-4);
    EXPECT_EQ(ends[0].sideLength1, 2e-5);
    EXPECT_EQ(ends[0].sideLength2, 9e-5);
    // The interior throat: 0.3 mm and 0.4 mm apart along x and y, 0.5 mm.
    EXPECT_EQ(ends[1].side, 0);
    EXPECT_EQ(ends[1].radius1, 1e-5);
    EXPECT_EQ(ends[1].radius2, 2e-5);
    EXPECT_NEAR(ends[1].distance, 5e-4, 1e-18);
    EXPECT_EQ(ends[1].sideLength1, 4e-5);
    EXPECT_EQ(ends[1].sideLength2, 1e-5);
    // The outlet throat: distance to x = 1 mm.
    EXPECT_EQ(ends[2].side, 1);
    EXPECT_EQ(ends[2].radius1, 2e-5);
    EXPECT_EQ(ends[2].distance, 1e-3 - 4e-4);
    EXPECT_EQ(ends[2].sideLength1, 3e-5);
    EXPECT_EQ(ends[2].sideLength2, 7e-5);
}

TEST(ThroatEnds, RowsReadBackExactlyAndBadRowsAreRefusedByRowAndColumn)
{
    const std::vector<ThroatEndRow> rows{{-1, 1e-5, 0.0, 1e-4, 2e-5, 9e-5},
                                         {0, 0.1 + 0.2, 1.0 / 3.0, 5e-4, 4e-5, 1e-5}};
    const std::string text = throatEndStatisticsText(rows);
    EXPECT_EQ(text.substr(0, text.find('\n')), "-1 1e-05 0 1e-04 2e-05 9e-05");
    const std::vector<ThroatEndRow> back = parseThroatEndStatistics(text, 2);
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(back[k].side, rows[k].side);
        EXPECT_EQ(back[k].radius1, rows[k].radius1);
        EXPECT_EQ(back[k].radius2, rows[k].radius2);
        EXPECT_EQ(back[k].distance, rows[k].distance);
        EXPECT_EQ(back[k].sideLength1, rows[k].sideLength1);
        EXPECT_EQ(back[k].sideLength2, rows[k].sideLength2);
    }
    const std::pair<const char*, const char*> bad[] = {
        {"2 1 1 1 1 1\n",
         "throatEnds.txt, row 1, column 1 (side): expected -1 (inlet), 0 (interior) or 1 (outlet), found 2"},
        {"0 1 1 x 1 1\n", "throatEnds.txt, line 1, row 1, column 4 (centre distance): expected a number, found \"x\""},
        {"0 1 1 1 1\n",
         "throatEnds.txt, row 1, column 6 (side length 2): expected a number, found the end of the file "
         "after line 1 (the run needs 1 rows)"},
    };
    for (const auto& [input, message] : bad) {
        try {
            parseThroatEndStatistics(input, 1);
            ADD_FAILURE() << input;
        } catch (const RunError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(ThroatEnds, ResamplingDrawsEachPlaceWithItsThroatRowAndTheSameRowsAsWithout)
{
    Statistics sample;
    sample.lengthX = sample.lengthY = sample.lengthZ = 1e-3;
    for (int k = 0; k < 5; ++k) {
        sample.pores.push_back({.coordinationNumber = 2, .length = 1e-5, .volume = 1e-14, .radius = 1e-5 * (k + 1)});
    }
    for (int k = 0; k < 7; ++k) {
        const double v = k + 1;
        sample.throats.push_back({.radius = 1e-6 * v, .totalLength = 1e-4, .length = 3e-5, .volume = 1e-15});
        sample.throatEnds.push_back({k % 3 - 1, 1e-5 * v, 2e-5 * v, 1e-4 * v, 1e-6 * v, 2e-6 * v});
    }
    Statistics without = sample;
    without.throatEnds.clear();
    const Statistics drawn = resampleStatistics(sample, 40, 9);
    const Statistics drawnWithout = resampleStatistics(without, 40, 9);
    ASSERT_EQ(drawn.throats.size(), 56u);
    ASSERT_EQ(drawn.throatEnds.size(), drawn.throats.size());
    EXPECT_TRUE(drawnWithout.throatEnds.empty());
    std::set<int> seen;
    for (std::size_t k = 0; k < drawn.throats.size(); ++k) {
        EXPECT_EQ(drawn.throats[k].radius, drawnWithout.throats[k].radius);
        const int row = static_cast<int>(std::lround(drawn.throats[k].radius / 1e-6)) - 1;
        seen.insert(row);
        EXPECT_EQ(drawn.throatEnds[k].distance, sample.throatEnds[static_cast<std::size_t>(row)].distance) << k;
        EXPECT_EQ(drawn.throatEnds[k].side, sample.throatEnds[static_cast<std::size_t>(row)].side) << k;
    }
    EXPECT_GT(seen.size(), 3u);
    // Written out, they are one row for each throat row.
    EXPECT_NO_THROW(checkStatisticsWritable(drawn));
    Statistics uneven = drawn;
    uneven.throatEnds.pop_back();
    EXPECT_THROW(checkStatisticsWritable(uneven), RunError);
}

TEST(ThroatEnds, PlacesFollowTheirRowsWhenTheThroatTableIsSorted)
{
    NetworkGenerator network;
    std::vector<ThroatDataRow> rows;
    std::vector<ThroatEndRow> ends;
    for (const double radius : {3e-6, 1e-6, 2e-6, 1e-6}) {
        rows.push_back({.radius = radius});
        ends.push_back({0, 0.0, 0.0, radius + 1e-9 * static_cast<double>(ends.size()), 0.0, 0.0});
    }
    network.storeSortedStatistics({}, rows, 1, ends);
    ASSERT_EQ(network.throatPlaces().size(), 4u);
    // Sorted by radius, equal radii in file order: file rows 2, 4, 3, 1.
    const double expected[] = {1e-6 + 1e-9, 1e-6 + 3e-9, 2e-6 + 2e-9, 3e-6};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(network.throatPlaces()[k].distance, expected[k]) << k;
    }
    network.storeSortedStatistics({}, rows, 1, {ends[0]}); // not one for each row: dropped
    EXPECT_TRUE(network.throatEnds.empty());
    EXPECT_TRUE(network.throatEndFileRows.empty());
}

// Over several blocks of gathered places (the last one partial), on one
// thread and on four: every row visited once, in the table's order, with
// the place of its own file row.
TEST(ThroatEnds, GatheredPlacesAreVisitedInTheSortedTablesOrder)
{
    constexpr std::size_t count = 100003;
    std::vector<ThroatDataRow> rows(count);
    std::vector<ThroatEndRow> ends(count);
    for (std::size_t k = 0; k < count; ++k) {
        rows[k].radius = 1e-7 * static_cast<double>((k * 7919) % 1009 + 1); // many ties
        ends[k].distance = static_cast<double>(k); // names its file row
    }
    NetworkGenerator network;
    network.storeSortedStatistics({}, rows, 4, ends);
    for (const int threads : {1, 4}) {
        std::size_t next = 0;
        network.throatPlaces(threads).forEach([&](std::size_t r, const ThroatEndRow& place) {
            ASSERT_EQ(r, next++);
            const auto fileRow = static_cast<std::size_t>(place.distance);
            ASSERT_EQ(network.throatData[r].radius, rows[fileRow].radius) << r;
            ASSERT_EQ(network.throatPlaces()[r].distance, place.distance) << r;
            if (r > 0 && network.throatData[r - 1].radius == network.throatData[r].radius) {
                ASSERT_LT(network.throatPlaces()[r - 1].distance, place.distance) << r; // ties in file order
            }
        });
        EXPECT_EQ(next, count) << threads;
    }
}

// Rows of a table sorted out of the file's order (many ties) with their
// places, `distinctPlaces` patterns repeated (every 50th a boundary place),
// sorted on `threads` threads; enough rows for several chunks.
NetworkGenerator sortedWithPlaces(std::size_t count, std::size_t distinctPlaces, int threads)
{
    std::vector<ThroatDataRow> rows(count);
    std::vector<ThroatEndRow> ends(count);
    for (std::size_t k = 0; k < count; ++k) {
        rows[k].radius = 1e-7 * static_cast<double>((k * 7919) % 1009 + 1);
        const auto pattern = static_cast<double>((k * 104729) % distinctPlaces);
        const double side = 1e-5 + 1e-11 * pattern;
        ends[k]
            = {k % 50 == 0 ? 1 : 0, 1e-6 + 1e-12 * pattern, 2e-6 - 1e-12 * pattern, 5e-5 + 1e-10 * pattern, side, side};
    }
    std::vector<PoreDataRow> poreRows;
    for (int k = 0; k < 8; ++k) {
        poreRows.push_back({.coordinationNumber = 2, .radius = 1.3e-6 + 1e-7 * k});
    }
    NetworkGenerator network;
    network.numPores = 8;
    network.storeSortedStatistics(poreRows, rows, threads, ends);
    return network;
}

// The same, its places kept by applyModelOptions for the rows drawn by
// cell and the recorded lengths.
NetworkGenerator keptPlaces(std::size_t count, std::size_t distinctPlaces, int threads)
{
    NetworkGenerator network = sortedWithPlaces(count, distinctPlaces, threads);
    ModelOptions model;
    model.rowsFromEnds = true;
    model.lengthsFromEnds = true;
    network.applyModelOptions(model, threads);
    return network;
}

// The distinct places are kept once each in the order the table's rows
// first show them, and every row names its own, whether chunks of rows
// find them on one thread or on four; when they do not repeat enough (a
// sixth of the rows at least), each row keeps its own place. The number of
// distinct places is taken on each side of that limit.
TEST(ThroatEnds, DistinctPlacesKeptInFirstOrderOnAnyThreadCount)
{
    constexpr std::size_t count = 300000;
    constexpr std::size_t limit = count - count / 6;
    for (const std::size_t distinct : {std::size_t{997}, limit - 1, limit}) {
        const NetworkGenerator sorted = sortedWithPlaces(count, distinct, 1);
        const NetworkGenerator one = keptPlaces(count, distinct, 1);
        const NetworkGenerator four = keptPlaces(count, distinct, 4);
        EXPECT_EQ(four.rowPlaceIndex.empty(), distinct >= limit) << distinct;
        EXPECT_EQ(four.rowPlaces.size(), distinct < limit ? distinct : count) << distinct;
        ASSERT_EQ(four.rowPlaceIndex, one.rowPlaceIndex) << distinct;
        ASSERT_EQ(four.rowPlaceCells, one.rowPlaceCells) << distinct;
        std::set<double> seen;
        std::size_t firstSeen = 0;
        for (std::size_t r = 0; r < count; ++r) {
            const ThroatEndRow& own = sorted.throatPlaces()[r];
            const NetworkGenerator::RowPlace& place = four.placeOfRow(r);
            ASSERT_EQ(place.distance, own.distance) << r;
            ASSERT_EQ(place.side1, own.sideLength1) << r;
            ASSERT_EQ(four.rowPlaceCells[r] & NetworkGenerator::boundaryRowBit, own.side != 0 ? 0x80 : 0) << r;
            if (!four.rowPlaceIndex.empty() && seen.insert(place.distance).second) {
                ASSERT_EQ(four.rowPlaceIndex[r], firstSeen++) << r; // numbered as first seen
            }
        }
    }
}

// The figures are the same on one and four threads, from the places or
// counted from the rows' kept cells and places (kept once each, or, when
// they do not repeat, for every row), and the mean distances are the sums
// in the table's order.
TEST(SizeClasses, TheSameFiguresOnAnyThreadCountWithSumsInTableOrder)
{
    for (const std::size_t distinctPlaces : {std::size_t{997}, std::size_t{299999}}) {
        const NetworkGenerator network = sortedWithPlaces(300000, distinctPlaces, 1);
        const std::vector<PoreDataRow>& poreRows = network.poreData;
        const SizeClasses one(poreRows, network.throatPlaces(1));
        const SizeClasses four(poreRows, network.throatPlaces(4));
        const SizeClasses kept = keptPlaces(300000, distinctPlaces, 4).sizeClasses;
        double sum[SizeClasses::poreClassCount][SizeClasses::poreClassCount] = {};
        double count[SizeClasses::poreClassCount][SizeClasses::poreClassCount] = {};
        network.throatPlaces().forEach([&](std::size_t, const ThroatEndRow& row) {
            if (row.side == 0) {
                const int a = one.classOf(row.radius1);
                const int b = one.classOf(row.radius2);
                sum[a][b] += row.distance;
                count[a][b] += 1.0;
                sum[b][a] += row.distance;
                count[b][a] += 1.0;
            }
        });
        for (int a = 0; a < SizeClasses::poreClassCount; ++a) {
            for (int b = 0; b < SizeClasses::poreClassCount; ++b) {
                for (const SizeClasses* other : {&four, &kept}) {
                    EXPECT_EQ(other->interiorShare(a, b), one.interiorShare(a, b));
                    EXPECT_EQ(other->meanDistance(a, b), one.meanDistance(a, b));
                    for (std::size_t band = 0; band < SizeClasses::distanceBands; ++band) {
                        EXPECT_EQ(other->bandWeight(a, b, band), one.bandWeight(a, b, band));
                    }
                }
                if (count[a][b] > 0.0) {
                    EXPECT_EQ(one.meanDistance(a, b), sum[a][b] / count[a][b]) << a << ' ' << b;
                }
            }
        }
    }
}

// ---- the model's rules, on cases worked by hand ----

// Eight pore rows of radii 1, 1, 2, 2, 3, 3, 4, 4 µm: the quartile bounds are
// the radii at rows 2, 4 and 6 of the sorted eight, 2, 3 and 4 µm.
std::vector<PoreDataRow> eightPores()
{
    std::vector<PoreDataRow> rows;
    for (const double radius : {1e-6, 1e-6, 2e-6, 2e-6, 3e-6, 3e-6, 4e-6, 4e-6}) {
        rows.push_back({.coordinationNumber = 1, .radius = radius});
    }
    return rows;
}

TEST(SizeClasses, QuartilesSharesDistancesAndBandsWorkedByHand)
{
    // Interior throats: three between classes 0 and 3 (distances 1, 2, 3),
    // one within class 1 (distance 6); a boundary throat, which counts in
    // no interior share.
    const std::vector<ThroatEndRow> ends{{0, 1e-6, 4e-6, 1.0, 0, 0},
                                         {0, 4.5e-6, 1.5e-6, 2.0, 0, 0},
                                         {0, 1e-6, 4e-6, 3.0, 0, 0},
                                         {0, 2e-6, 2.5e-6, 6.0, 0, 0},
                                         {1, 4e-6, 0.0, 0.5, 0, 0}};
    const SizeClasses classes(eightPores(), ends);
    EXPECT_EQ(classes.classOf(1.5e-6), 0);
    EXPECT_EQ(classes.classOf(2e-6), 1);
    EXPECT_EQ(classes.classOf(3.9e-6), 2);
    EXPECT_EQ(classes.classOf(9e-6), 3);
    EXPECT_EQ(classes.interiorShare(0, 3), 0.75);
    EXPECT_EQ(classes.interiorShare(3, 0), 0.75);
    EXPECT_EQ(classes.interiorShare(1, 1), 0.25);
    EXPECT_EQ(classes.interiorShare(2, 2), 0.0);
    EXPECT_EQ(classes.meanDistance(3, 0), 2.0);
    EXPECT_EQ(classes.meanDistance(1, 1), 6.0);
    EXPECT_EQ(classes.meanDistance(2, 2), 3.0); // all interior throats': 12 / 4
    EXPECT_EQ(SizeClasses::cellOf(3, SizeClasses::reservoirClass), SizeClasses::cellCount - 2);
    EXPECT_EQ(classes.cellOf(ends[4]), SizeClasses::cellOf(3, 4));
    // Bands 0.75 wide (a quarter of the mean distance 3): distance 1 is in
    // band 1 (shell 2³ - 1³ = 7), 2 in band 2 (shell 19), 3 in band 4 (shell
    // 61); each band holds its throats plus a half.
    EXPECT_DOUBLE_EQ(classes.distanceWeight(0, 3, 1.0), 1.5 / 7.0);
    EXPECT_DOUBLE_EQ(classes.distanceWeight(3, 0, 2.0), 1.5 / 19.0);
    EXPECT_DOUBLE_EQ(classes.distanceWeight(0, 3, 3.1), 1.5 / 61.0);
    EXPECT_DOUBLE_EQ(classes.distanceWeight(0, 3, 0.1), 0.5);
    EXPECT_DOUBLE_EQ(classes.distanceWeight(0, 3, 1e9), 0.5 / (16.0 * 16.0 * 16.0 - 15.0 * 15.0 * 15.0));
}

// The class bounds are the radii a full sort puts at the quartiles: radii
// crowded into one bucket of their top bits (several bounds there), spread
// over many, and in four far apart groups of equal size (each bound the
// first radius of a bucket); some radii not finite.
TEST(SizeClasses, BoundsAreTheRadiiAtTheQuartilesOfTheSortedFiniteRadii)
{
    MersenneTwister generator;
    generator.seedWithWord(5);
    for (const int layout : {0, 1, 2}) {
        std::vector<PoreDataRow> poreRows;
        std::vector<double> finite;
        for (std::uint32_t k = 0; k < 200000; ++k) {
            const std::uint32_t word = generator.nextWord();
            double radius = layout == 0 ? 1e-5 + 1e-12 * (word % 50000)
                : layout == 1           ? 1e-5 + 1e-6 * (word % 50000)
                                        : std::pow(10.0, -6.0 + (k % 4));
            if (k % 1000 >= 996) {
                radius = k % 1000 >= 998 ? NAN : INFINITY; // as many of each group
            }
            poreRows.push_back({.coordinationNumber = 4, .radius = radius});
            if (std::isfinite(radius)) {
                finite.push_back(radius);
            }
        }
        std::sort(finite.begin(), finite.end());
        std::vector<double> expected;
        for (std::size_t k = 1; k < SizeClasses::poreClassCount; ++k) {
            expected.push_back(finite[finite.size() * k / SizeClasses::poreClassCount]);
        }
        const SizeClasses classes(poreRows, std::vector<ThroatEndRow>{});
        for (const double radius : finite) {
            const auto within = std::upper_bound(expected.begin(), expected.end(), radius) - expected.begin();
            ASSERT_EQ(classes.classOf(radius), within) << "radius " << radius;
        }
    }
}

// Pores 1-8 of the eight radii, lined up 1 mm apart along x in the order
// given (each class a pair of pores), four interior throats joining 1-2, 3-4, 5-6 and 7-8, with
// the given rows and their recorded places.
NetworkGenerator pairedNetwork(const std::vector<ThroatDataRow>& rows, const std::vector<ThroatEndRow>& ends,
                               const std::vector<int>& placeOf = {0, 1, 2, 3, 4, 5, 6, 7})
{
    const std::vector<PoreDataRow> poreRows = eightPores();
    std::vector<PoreAt> layout;
    for (std::size_t k = 0; k < poreRows.size(); ++k) {
        layout.push_back({1e-3 * placeOf[k], 0, 0, poreRows[k].radius, 1});
    }
    NetworkGenerator network = handMadeNetwork(layout, 1.0);
    network.lengthX = 1.0;
    for (int k = 1; k <= 7; k += 2) {
        network.throatLinks.push_back({k, k + 1, ThroatLink::noRow});
    }
    network.storeSortedStatistics(poreRows, rows, 1, ends);
    network.sizeClasses = SizeClasses(poreRows, network.throatEnds);
    return network;
}

// The paired network of `rows` and `ends` after its rows are drawn from the
// recorded ends (seed 3).
NetworkGenerator rowsDrawnFromEnds(const std::vector<ThroatDataRow>& rows, const std::vector<ThroatEndRow>& ends)
{
    NetworkGenerator network = pairedNetwork(rows, ends);
    network.model.rowsFromEnds = true;
    network.keepRowPlaces();
    MersenneTwister generator;
    generator.seedWithWord(3);
    network.assignRowsFromEnds(generator);
    return network;
}

TEST(RowsFromEnds, EachThroatTakesARowRecordedBetweenItsClasses)
{
    // Rows of radii 0.5, 0.6, 0.7, 0.8 µm recorded within classes 3, 2, 1
    // and 0: the widest row sat between the smallest pores.
    const std::vector<ThroatDataRow> rows{
        {.radius = 0.5e-6}, {.radius = 0.6e-6}, {.radius = 0.7e-6}, {.radius = 0.8e-6}};
    const std::vector<ThroatEndRow> ends{{0, 4e-6, 4e-6, 1e-3, 0, 0},
                                         {0, 3e-6, 3e-6, 1e-3, 0, 0},
                                         {0, 2e-6, 2e-6, 1e-3, 0, 0},
                                         {0, 1e-6, 1e-6, 1e-3, 0, 0}};
    const NetworkGenerator network = rowsDrawnFromEnds(rows, ends);
    // Throat 1 joins the 1 µm pores (class 0) and gets the 0.8 µm row, and so on.
    const double expected[] = {0.8e-6, 0.7e-6, 0.6e-6, 0.5e-6};
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(network.throat(t).radius, expected[t]) << "throat " << t + 1;
    }
    EXPECT_EQ(network.throatsWalkedDown, 0);
}

TEST(RowsFromEnds, ACellWithoutRecordedRowsTakesTheSpreadOfTheWholeTable)
{
    // Rows of 0.5 and 0.6 µm recorded between the 4 µm pores (class 3), of
    // 0.7 and 0.8 µm between classes 0 and 3, where no throat lies: the
    // throats within classes 0, 1 and 2 take the middle of the whole table
    // (row 2 of 4, 0.7 µm), the one within class 3 the middle of its two.
    const std::vector<ThroatDataRow> rows{
        {.radius = 0.5e-6}, {.radius = 0.6e-6}, {.radius = 0.7e-6}, {.radius = 0.8e-6}};
    const std::vector<ThroatEndRow> ends{{0, 4e-6, 4e-6, 1e-3, 0, 0},
                                         {0, 4e-6, 4e-6, 1e-3, 0, 0},
                                         {0, 1e-6, 4e-6, 1e-3, 0, 0},
                                         {0, 4e-6, 1e-6, 1e-3, 0, 0}};
    const NetworkGenerator network = rowsDrawnFromEnds(rows, ends);
    const double expected[] = {0.7e-6, 0.7e-6, 0.7e-6, 0.6e-6};
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(network.throat(t).radius, expected[t]) << "throat " << t + 1;
    }
}

TEST(LengthsFromEnds, TheRecordedConduitScaledToTheCentreDistance)
{
    // One row recorded between a 4 µm pore (side 3 µm) and a 1 µm pore
    // (side 1 µm), 2 mm apart, throat length 0.5 mm, total length 2.2 mm.
    const std::vector<ThroatDataRow> rows{{.radius = 0.5e-6, .totalLength = 2.2e-3, .length = 0.5e-3}};
    const std::vector<ThroatEndRow> ends{{0, 4e-6, 1e-6, 2e-3, 3e-6, 1e-6}};
    NetworkGenerator network = pairedNetwork(rows, ends);
    network.throatLinks = {{1, 8, 0}}; // 1 µm pore 1 to 4 µm pore 8, 7 mm apart
    network.model.lengthsFromEnds = true;
    network.keepRowPlaces();
    network.tieLengthsToDistance();
    const Throat throat = network.throat(0);
    // Scale 7 / 2 = 3.5; the wider end (pore 8, end 2) takes the wider recorded side.
    EXPECT_DOUBLE_EQ(throat.pore1.length, 1e-6 * 3.5);
    EXPECT_DOUBLE_EQ(throat.pore2.length, 3e-6 * 3.5);
    EXPECT_DOUBLE_EQ(throat.length, 0.5e-3 * 3.5);
    EXPECT_DOUBLE_EQ(throat.totalLength, 2.2e-3 * 3.5);
}

TEST(PartnersFromEnds, ThroatsFallBetweenTheClassesTheSampleJoins)
{
    // Every recorded throat joins two pores of one class. The pores stand
    // in the class order 0 1 2 3 0 1 2 3, so that a pore's twin is never
    // its nearest pore: drawn by distance alone, twins are rare. The quota
    // draws the partner's class first, its own class twice as likely as
    // another while its quota lasts.
    std::vector<ThroatEndRow> ends;
    for (const double radius : {1e-6, 2e-6, 3e-6, 4e-6}) {
        ends.push_back({0, radius, radius, 1e-3, 0, 0});
    }
    const std::vector<ThroatDataRow> rows(ends.size(), ThroatDataRow{.radius = 1e-7});
    // Share of twin throats over 50 seeds, with and without the classes.
    auto twinShare = [&](bool byClass) {
        int twins = 0;
        int throats = 0;
        for (std::uint32_t seed = 1; seed <= 50; ++seed) {
            NetworkGenerator network = pairedNetwork(rows, ends, {0, 4, 1, 5, 2, 6, 3, 7});
            network.throatLinks.clear();
            network.fixedSearchRadius = 1.0;
            network.model.partnersFromEnds = byClass;
            network.meanConduitLength = 1e-3;
            MersenneTwister generator;
            generator.seedWithWord(seed);
            network.makeInteriorThroatsByDraw(generator);
            for (const ThroatLink& link : network.throatLinks) {
                twins += (link.pore1 + 1) / 2 == (link.pore2 + 1) / 2 ? 1 : 0;
                ++throats;
            }
        }
        EXPECT_GT(throats, 150);
        return static_cast<double>(twins) / throats;
    };
    const double without = twinShare(false);
    const double with = twinShare(true);
    EXPECT_LT(without, 0.1);
    EXPECT_GT(with, 0.25);
}

} // namespace
} // namespace eqnet

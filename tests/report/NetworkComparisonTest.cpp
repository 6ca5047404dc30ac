/*
 * Checks how two sets of pore and throat statistics are reduced to comparable figures and then
 * printed side by side. Synthetic rows with values 1, 2, 3 and so on go through compareFigures,
 * and the resulting samples feed the text and JSON formatters, so expected deciles can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/NetworkComparison.h"

namespace eqnet {
namespace {

// Only the radii follow the scale; lengths, volumes and coordination stay the same. The unit box
// makes porosity the plain sum of the volumes.
Statistics rows(int count, double scale)
{
    Statistics statistics;
    statistics.lengthX = statistics.lengthY = statistics.lengthZ = 1.0;
    for (int k = 1; k <= count; ++k) {
        statistics.pores.push_back({k % 3, 0.0, 0.001, scale * k, 0.03});
        statistics.throats.push_back({scale * k, 2.0 * k, 1.0 * k, 0.002, 0.02});
    }
    return statistics;
}

TEST(NetworkComparison, DecilesAreNearestRanksAndDifferencesRelativeToA)
{
    const ComparedSample a = compareFigures(rows(20, 1.0), "a");
    // Twenty values 1..20: decile k is the value of rank 2k.
    ASSERT_TRUE(a.poreRadius);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ((*a.poreRadius)[k], 2.0 * static_cast<double>(k + 1)) << k;
    }
    // Decile 5 has rank 10. The value 10 rather than 20 shows that the length is taken from the
    // third throat column, 1.0 * k, not the second.
    EXPECT_EQ((*a.throatLength)[4], 10.0);
    // Seven values: rank ceil(7k / 10).
    const ComparedSample seven = compareFigures(rows(7, 1.0), "seven");
    // The ranks are ceil(0.7) = 1, ceil(3.5) = 4 and ceil(6.3) = 7.
    EXPECT_EQ((*seven.poreRadius)[0], 1.0);
    EXPECT_EQ((*seven.poreRadius)[4], 4.0);
    EXPECT_EQ((*seven.poreRadius)[8], 7.0);
    // 20 pores with coordination k % 3: 6 of 0, 7 of 1 and 7 of 2.
    EXPECT_EQ(a.coordinationCounts, (std::vector<std::int64_t>{6, 7, 7}));
    EXPECT_DOUBLE_EQ(*a.meanCoordination, 21.0 / 20.0);
    EXPECT_NEAR(a.porosity, 20 * (0.001 + 0.002), 1e-15);

    EXPECT_EQ(relativeDifference(2.0, 3.0), 0.5);
    // The change is divided by the magnitude of the first value: -1 / 2 = -0.5, so the sign tells
    // the direction. A zero base gives no value.
    EXPECT_EQ(relativeDifference(-2.0, -3.0), -0.5);
    EXPECT_FALSE(relativeDifference(0.0, 1.0));

    const ComparedSample twice = compareFigures(rows(20, 2.0), "twice");
    const std::string text = formatComparison(a, twice);
    EXPECT_NE(text.find("\n  pore radius D5                10              20              +100 %\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  share of coordination 0       0.3             0.3             +0 %\n"), std::string::npos)
        << text;
    const std::string json = formatComparisonJson(a, twice);
    EXPECT_NE(json.find("\"pore_radius\": {\"a\": [2, 4, 6, 8, 10, 12, 14, 16, 18], \"b\": [4, 8,"), std::string::npos)
        << json;
    // JSON holds the fraction 1 where the text prints +100 %.
    EXPECT_NE(json.find("\"relative_difference\": [1, 1, 1, 1, 1, 1, 1, 1, 1]"), std::string::npos) << json;
}

TEST(NetworkComparison, EmptySidesAndNamesThatNeedEscaping)
{
    // Without rows there is nothing to rank or average, so these figures are absent rather than
    // zero.
    const ComparedSample empty = compareFigures(Statistics{1.0, 1.0, 1.0, {}, {}, {}}, "say \"x\"\n");
    EXPECT_FALSE(empty.poreRadius);
    EXPECT_FALSE(empty.meanCoordination);
    const ComparedSample a = compareFigures(rows(5, 1.0), "a");
    const std::string text = formatComparison(empty, a);
    EXPECT_NE(text.find("pore radius D1                none            1               -\n"), std::string::npos)
        << text;
    const std::string json = formatComparisonJson(empty, a);
    EXPECT_NE(json.find("\"name\": \"say \\\"x\\\"\\u000a\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"mean_coordination\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"pore_radius\": {\"a\": null, \"b\": [1,"), std::string::npos) << json;
}

} // namespace
} // namespace eqnet

/*
 * Checks the text written for the parameter, pore and throat files against fixed strings and
 * against the readers, and checks which values are refused. The round trip builds a Statistics,
 * writes it, parses the parameters first and then passes the row counts found there to the two
 * table parsers. Refusal is a separate step: checkStatisticsWritable throws a RunError that names
 * the place of the bad value, and a table of cases spoils one value at a time to see each message.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "format/StatisticsWriter.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet {
namespace {

// Compares representations, since == holds for 0.0 and -0.0 and would hide a lost sign.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(StatisticsWriter, WritesTheExampleLayoutInShortestForm)
{
    Statistics statistics;
    statistics.lengthX = 0.002138;
    statistics.lengthY = 0.001;
    // The sum is not the double nearest to 0.3, so the shortest form that reads back exactly needs
    // 17 digits: 0.30000000000000004.
    statistics.lengthZ = 0.1 + 0.2;
    statistics.pores.push_back(
        {.coordinationNumber = 3, .length = 2.5e-05, .volume = 1.5e-14, .radius = 1e-05, .shapeFactor = 0.03});
    statistics.pores.push_back(
        {.coordinationNumber = 0, .length = 4e-05, .volume = 2e-15, .radius = 3.25e-06, .shapeFactor = 0.0625});
    statistics.throats.push_back(
        {.radius = 1e-06, .totalLength = 0.0001, .length = 3e-05, .volume = 7.309317e-16, .shapeFactor = 0.02});

    EXPECT_EQ(parameterFileText(statistics),
              "Network dimensions X Y Z\n0.002138 0.001 0.30000000000000004\nPores Throats\n2 1\n");
    // Columns follow the file and not the struct: coordination number, volume, radius, shape
    // factor, length.
    EXPECT_EQ(poreStatisticsText(statistics.pores), "3 1.5e-14 1e-05 0.03 2.5e-05\n0 2e-15 3.25e-06 0.0625 4e-05\n");
    // Shortest counts characters: 0.0001 becomes 1e-04, five against six, while the 0.001 above
    // stays as it is because 1e-03 is no shorter.
    EXPECT_EQ(throatStatisticsText(statistics.throats), "1e-06 0.02 1e-04 3e-05 7.309317e-16\n");
    EXPECT_EQ(poreStatisticsText({}), "");
}

// Whatever the doubles, the readers give back the same bits.
TEST(StatisticsWriter, EveryValueReadsBackAsTheSameDouble)
{
    // The list mixes rounded fractions, the smallest subnormal 5e-324, both ends of the normal
    // range, both zeros and the double just above 1e-5.
    const std::vector<double> values{0.1 + 0.2,
                                     1.0 / 3.0,
                                     5e-324,
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::max(),
                                     -2.5e-300,
                                     -0.0,
                                     0.0,
                                     123456789.125,
                                     6.02214076e23,
                                     std::nextafter(1e-5, 1.0)};
    Statistics statistics;
    statistics.lengthX = values[0];
    statistics.lengthY = values[9]; // a run refuses box lengths above 1e100 m
    statistics.lengthZ = values[2];
    const int coordination[] = {INT_MIN, INT_MAX, 0, -1, 7};
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The wrap takes each column through all eleven values, each column from its own start: in
        // the row with k = 10, at(4) is values[14 % 11] = values[3].
        auto at = [&](std::size_t offset) { return values[(k + offset) % values.size()]; };
        statistics.pores.push_back({.coordinationNumber = coordination[k % 5],
                                    .length = at(4),
                                    .volume = at(0),
                                    .radius = at(1),
                                    .shapeFactor = at(2)});
        statistics.throats.push_back(
            {.radius = at(0), .totalLength = at(2), .length = at(3), .volume = at(4), .shapeFactor = at(1)});
    }

    const RunParameters parameters = parseRunParameters(parameterFileText(statistics));
    EXPECT_TRUE(sameBits(parameters.lengthX, statistics.lengthX));
    EXPECT_TRUE(sameBits(parameters.lengthY, statistics.lengthY));
    EXPECT_TRUE(sameBits(parameters.lengthZ, statistics.lengthZ));
    // These two checks stop the test on a wrong count, before the loop below indexes the parsed
    // rows.
    ASSERT_EQ(parameters.numPores, static_cast<int>(statistics.pores.size()));
    ASSERT_EQ(parameters.numThroatsDesired, static_cast<int>(statistics.throats.size()));

    const auto pores = parsePoreStatistics(poreStatisticsText(statistics.pores), parameters.numPores);
    const auto throats = parseThroatStatistics(throatStatisticsText(statistics.throats), parameters.numThroatsDesired);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const PoreDataRow& a = pores[k];
        const PoreDataRow& b = statistics.pores[k];
        EXPECT_EQ(a.coordinationNumber, b.coordinationNumber) << "pore row " << k + 1;
        EXPECT_TRUE(sameBits(a.volume, b.volume) && sameBits(a.radius, b.radius)
                    && sameBits(a.shapeFactor, b.shapeFactor) && sameBits(a.length, b.length))
            << "pore row " << k + 1;
        const ThroatDataRow& c = throats[k];
        const ThroatDataRow& d = statistics.throats[k];
        EXPECT_TRUE(sameBits(c.radius, d.radius) && sameBits(c.shapeFactor, d.shapeFactor)
                    && sameBits(c.totalLength, d.totalLength) && sameBits(c.length, d.length)
                    && sameBits(c.volume, d.volume))
            << "throat row " << k + 1;
    }
}

TEST(StatisticsWriter, RefusesValuesThatWouldNotReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // Takes NaN and infinity as arguments because a lambda must capture nothing to convert to
        // a function pointer.
        void (*spoil)(Statistics&, double, double);
        std::string message;
    };
    // Rows and columns in a message count from one and follow the file: pores[1].volume is row 2,
    // column 2, while a pore length is column 5 and a throat length column 4.
    const Case cases[] = {
        {"zero box", [](Statistics& s, double, double) { s.lengthX = 0.0; },
         "default.dat (box length along x): expected a positive number of metres, the source gives 0"},
        {"negative box", [](Statistics& s, double, double) { s.lengthZ = -1e-3; },
         "default.dat (box length along z): expected a positive number of metres, the source gives -0.001"},
        {"infinite box", [](Statistics& s, double, double inf) { s.lengthY = inf; },
         "default.dat (box length along y): expected a positive number of metres, the source gives a value that is "
         "not finite"},
        {"box past the limit of default.dat", [](Statistics& s, double, double) { s.lengthY = 2e100; },
         "default.dat (box length along y): expected a positive number of metres of at most 1e100, the source gives "
         "2e+100"},
        {"NaN pore volume", [](Statistics& s, double n, double) { s.pores[1].volume = n; },
         "PoreData.txt, row 2, column 2 (volume): expected a finite number, the source gives NaN"},
        {"infinite pore length", [](Statistics& s, double, double inf) { s.pores[0].length = inf; },
         "PoreData.txt, row 1, column 5 (length): expected a finite number, the source gives an infinite value"},
        {"infinite throat length", [](Statistics& s, double, double inf) { s.throats[0].length = -inf; },
         "throatData.txt, row 1, column 4 (length): expected a finite number, the source gives an infinite value"},
        {"NaN throat volume", [](Statistics& s, double n, double) { s.throats[0].volume = n; },
         "throatData.txt, row 1, column 5 (volume): expected a finite number, the source gives NaN"},
    };
    for (const Case& c : cases) {
        Statistics statistics;
        // Zero is refused for a box length, so the base case needs positive ones.
        statistics.lengthX = statistics.lengthY = statistics.lengthZ = 1e-3;
        // Two pores and one throat give the cases the rows they index, pores[1] being the highest.
        statistics.pores.resize(2);
        statistics.throats.resize(1);
        // The unspoiled data must pass, or an error below would prove nothing about the spoiled
        // value.
        EXPECT_NO_THROW(checkStatisticsWritable(statistics));
        c.spoil(statistics, nan, infinity);
        try {
            checkStatisticsWritable(statistics);
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const RunError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
    }
}

} // namespace
} // namespace eqnet

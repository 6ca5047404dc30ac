/*
 * Runs the eqnet-make-statistics program in fresh folders and checks the three files it writes.
 * Eqnet's own parsers must read them back with the requested counts, one seed must repeat the same
 * bytes, the values must follow the Berea distributions, and refused arguments or failed output
 * must leave the folder as it was. Each test reaches the tool through makeStatistics(). The
 * distribution test turns the parsed rows into columns with columnOf() and compares these by
 * quantile, mean, range and rank correlation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "base/RunError.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet {
namespace {

using testing::RunFolder;
using testing::RunResult;

// The order matters: the seed test picks the files by index, with default.dat at 0 and the two
// tables at 1 and 2.
const std::vector<std::string> fileNames{"default.dat", "PoreData.txt", "throatData.txt"};

RunResult makeStatistics(const RunFolder& folder, const std::vector<std::string>& arguments)
{
    return testing::runProgram(EQNET_MAKE_STATISTICS, arguments, folder.path());
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps the line ends as written, since the tests compare bytes and look for '\r'.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

double bereaDensityBox(int pores)
{
    // The edge of a cube that holds this many pores at the density of 6298 pores in a cube of edge
    // 0.002138. Volume grows with the count, so the edge grows with its cube root: 40 pores give
    // about 3.96e-4.
    return 0.002138 * std::cbrt(pores / 6298.0);
}

// Value at fraction p of the sorted values (nearest rank).
double quantileOf(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cast rounds to the nearest index. For 20000 values p = 0.05 gives
    // 999.95 + 0.5, so index 1000, and p = 0.5 gives index 10000. The values must not be empty, or
    // size() - 1 would wrap around.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Spearman rank correlation, tied values sharing their mean rank.
double rankCorrelation(const std::vector<double>& a, const std::vector<double>& b)
{
    // Sorts indices instead of values, so that each rank can be stored at the place its value came
    // from.
    auto ranks = [](const std::vector<double>& values) {
        std::vector<std::size_t> order(values.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return values[x] < values[y]; });
        std::vector<double> rank(values.size());
        // Each pass handles one group of equal values, from first to last in sorted order, and
        // gives them the mean of their positions. For {5, 2, 5} the order is 1, 0, 2: the 2 gets
        // rank 0, and both fives get (1 + 2) / 2 = 1.5.
        for (std::size_t first = 0; first < order.size();) {
            std::size_t last = first;
            while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]]) {
                ++last;
            }
            for (std::size_t k = first; k <= last; ++k) {
                rank[order[k]] = 0.5 * static_cast<double>(first + last);
            }
            first = last + 1;
        }
        return rank;
    };
    // The rest is the ordinary linear correlation, taken over the ranks, so any steadily rising
    // relation gives 1 whatever its shape. Both columns must have the same length. A column of
    // equal values has no variance and gives NaN, which fails every comparison made with the
    // result.
    const std::vector<double> ra = ranks(a);
    const std::vector<double> rb = ranks(b);
    const double n = static_cast<double>(a.size());
    double meanA = 0.0;
    double meanB = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        meanA += ra[k] / n;
        meanB += rb[k] / n;
    }
    double covariance = 0.0;
    double varianceA = 0.0;
    double varianceB = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        covariance += (ra[k] - meanA) * (rb[k] - meanB);
        varianceA += (ra[k] - meanA) * (ra[k] - meanA);
        varianceB += (rb[k] - meanB) * (rb[k] - meanB);
    }
    return covariance / std::sqrt(varianceA * varianceB);
}

// Callers have to name Row, because it cannot be deduced from a lambda passed where a
// std::function is expected.
template <typename Row>
std::vector<double> columnOf(const std::vector<Row>& rows, const std::function<double(const Row&)>& field)
{
    std::vector<double> values;
    values.reserve(rows.size());
    for (const Row& row : rows) {
        values.push_back(field(row));
    }
    return values;
}

TEST(MakeStatistics, WritesFilesEqnetReadsWithTheRequestedCounts)
{
    // One command line with what it should produce: the folder the files go to, relative to the
    // run folder, both counts, and the edge of the box.
    struct Case {
        std::vector<std::string> arguments;
        std::string folder;
        int pores;
        int throats;
        double box;
    };
    // Without --throats the tool makes two for each pore, so 40 pores give 80; without --box it
    // keeps the Berea density. The last two cases set both themselves, use folders that do not
    // exist yet, try the "--name=value" form and go down to no throats at all.
    const std::vector<Case> cases{
        {{"--pores", "40"}, ".", 40, 80, bereaDensityBox(40)},
        // The sample's own pore count gives the sample's own box.
        {{"--pores", "6298", "--seed", "3"}, ".", 6298, 12596, 0.002138},
        {{"--pores=7", "--throats=3", "--box=5e-4", "--out=nested/deeper"}, "nested/deeper", 7, 3, 5e-4},
        {{"--out", "x", "--throats", "0", "--pores", "1", "--box", "0.001"}, "x", 1, 0, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " ... (" + std::to_string(c.pores) + " pores)");
        RunFolder folder;
        const RunResult result = makeStatistics(folder, c.arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::filesystem::path out = folder.path() / c.folder;

        const RunParameters parameters = parseRunParameters(readFile(out / "default.dat"));
        // The file holds the edge as rounded decimal text, so X is compared with a relative
        // tolerance. Y and Z are read from the same kind of text and must equal X exactly.
        EXPECT_NEAR(parameters.lengthX, c.box, c.box * 1e-6);
        EXPECT_EQ(parameters.lengthY, parameters.lengthX);
        EXPECT_EQ(parameters.lengthZ, parameters.lengthX);
        EXPECT_EQ(parameters.numPores, c.pores);
        EXPECT_EQ(parameters.numThroatsDesired, c.throats);

        const std::string poreText = readFile(out / "PoreData.txt");
        const std::string throatText = readFile(out / "throatData.txt");
        EXPECT_EQ(parsePoreStatistics(poreText, c.pores).size(), static_cast<std::size_t>(c.pores));
        EXPECT_EQ(parseThroatStatistics(throatText, c.throats).size(), static_cast<std::size_t>(c.throats));
        // Exactly the requested rows, one per '\n'-ended line, single blanks.
        EXPECT_THROW(parsePoreStatistics(poreText, c.pores + 1), RunError);
        EXPECT_THROW(parseThroatStatistics(throatText, c.throats + 1), RunError);
        for (const std::string* text : {&poreText, &throatText}) {
            EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), text == &poreText ? c.pores : c.throats);
            // Five columns have four blanks between them: 40 pores make 160 blanks in
            // PoreData.txt, and 80 throats 320 in throatData.txt. With no double blank allowed
            // below, this leaves no room for padding.
            EXPECT_EQ(std::count(text->begin(), text->end(), ' '), 4 * (text == &poreText ? c.pores : c.throats));
            // With no throats the file is empty, and back() must not be called on an empty string.
            EXPECT_TRUE(text->empty() || text->back() == '\n');
            EXPECT_EQ(text->find_first_of("\r\t"), std::string::npos);
            EXPECT_EQ(text->find("  "), std::string::npos);
        }
    }
}

TEST(MakeStatistics, SameSeedGivesSameBytesAndAnotherSeedOthers)
{
    auto run = [](const std::vector<std::string>& arguments) {
        // A new folder for each run, so the bytes compared cannot be left over from an earlier
        // one.
        RunFolder folder;
        const RunResult result = makeStatistics(folder, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> contents;
        for (const std::string& name : fileNames) {
            contents.push_back(folder.read(name));
        }
        return contents;
    };
    const auto first = run({"--pores", "300", "--seed", "5"});
    // The same options in another order, which must make no difference.
    const auto again = run({"--seed", "5", "--pores", "300"});
    const auto otherSeed = run({"--pores", "300", "--seed", "6"});
    EXPECT_EQ(first, again);
    // default.dat holds just the box and the counts, which do not depend on the seed. The two
    // tables hold the draws and must change.
    EXPECT_EQ(otherSeed[0], first[0]);
    EXPECT_NE(otherSeed[1], first[1]);
    EXPECT_NE(otherSeed[2], first[2]);
    // Without --seed the draws are those of seed 1.
    EXPECT_EQ(run({"--pores", "300"}), run({"--pores", "300", "--seed", "1"}));
}

TEST(MakeStatistics, RowsFollowTheBereaTables)
{
    RunFolder folder;
    // Many rows bring the sample's quantiles and means close to those of the tables, and the fixed
    // seed makes the outcome the same on each run, so the tolerances below cannot fail by chance
    // now and then.
    const RunResult result = makeStatistics(folder, {"--pores", "20000", "--throats", "20000", "--seed", "11"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto pores = parsePoreStatistics(folder.read("PoreData.txt"), 20000);
    const auto throats = parseThroatStatistics(folder.read("throatData.txt"), 20000);

    const auto poreRadius = columnOf<PoreDataRow>(pores, [](const PoreDataRow& r) { return r.radius; });
    const auto poreVolume = columnOf<PoreDataRow>(pores, [](const PoreDataRow& r) { return r.volume; });
    const auto poreShape = columnOf<PoreDataRow>(pores, [](const PoreDataRow& r) { return r.shapeFactor; });
    const auto poreLength = columnOf<PoreDataRow>(pores, [](const PoreDataRow& r) { return r.length; });
    const auto coordination
        = columnOf<PoreDataRow>(pores, [](const PoreDataRow& r) { return static_cast<double>(r.coordinationNumber); });
    const auto throatRadius = columnOf<ThroatDataRow>(throats, [](const ThroatDataRow& r) { return r.radius; });
    const auto throatVolume = columnOf<ThroatDataRow>(throats, [](const ThroatDataRow& r) { return r.volume; });
    const auto throatShape = columnOf<ThroatDataRow>(throats, [](const ThroatDataRow& r) { return r.shapeFactor; });
    const auto throatTotal = columnOf<ThroatDataRow>(throats, [](const ThroatDataRow& r) { return r.totalLength; });
    const auto throatLength = columnOf<ThroatDataRow>(throats, [](const ThroatDataRow& r) { return r.length; });

    // Medians of the Berea deciles, and 5% / 95% points that tell the
    // interpolation apart: between two deciles the logarithmic one lands on
    // the geometric mean, the linear one (shape factors) on the arithmetic mean.
    struct Point {
        const char* column;
        const std::vector<double>* values;
        double p;
        double expected;
        // Relative to the expected value, since the columns differ by many orders of magnitude.
        double tolerance;
    };
    // The tolerances at the outer points are narrower than the gap between the two interpolations.
    // For the pore radius at 5% the geometric mean is 3.73e-06 and the arithmetic one 4.20e-06,
    // 12.5% higher, against a tolerance of 5%. For the pore shape factor they are 0.01398 and
    // 0.01468, nearly 5% apart, against 2.5%. Widening them beyond these gaps would let the wrong
    // interpolation pass.
    const std::vector<Point> points{
        {"pore radius", &poreRadius, 0.5, 1.325e-05, 0.10},
        {"pore radius", &poreRadius, 0.05, std::sqrt(2.274e-06 * 6.129e-06), 0.05},
        {"pore volume", &poreVolume, 0.5, 7.979e-14, 0.10},
        {"pore volume", &poreVolume, 0.05, std::sqrt(2.901e-15 * 1.13e-14), 0.08},
        {"pore shape factor", &poreShape, 0.5, 0.0273, 0.05},
        {"pore shape factor", &poreShape, 0.05, (0.0102 + 0.01915) / 2, 0.025},
        {"pore length", &poreLength, 0.5, 2.96e-05, 0.10},
        {"throat radius", &throatRadius, 0.5, 6.233e-06, 0.10},
        {"throat radius", &throatRadius, 0.95, std::sqrt(1.355e-05 * 5.661e-05), 0.08},
        {"throat volume", &throatVolume, 0.5, 5.039e-15, 0.10},
        {"throat shape factor", &throatShape, 0.5, 0.03129, 0.05},
        {"throat total length", &throatTotal, 0.5, 0.000132, 0.10},
        {"throat length", &throatLength, 0.5, 2.125e-05, 0.10},
    };
    for (const Point& point : points) {
        EXPECT_NEAR(quantileOf(*point.values, point.p), point.expected, point.expected * point.tolerance)
            << point.column << " at " << point.p;
    }

    // Mean volumes of the Berea network, which set the porosity: the top
    // tenth is shaped to match them instead of spreading log-uniformly up to
    // the largest pore (which would nearly double both).
    auto mean = [](const std::vector<double>& values) {
        double total = 0.0;
        for (const double v : values) {
            total += v;
        }
        return total / static_cast<double>(values.size());
    };
    EXPECT_NEAR(mean(poreVolume), 2.703e-13, 2.703e-13 * 0.1);
    EXPECT_NEAR(mean(throatVolume), 1.703e-14, 1.703e-14 * 0.1);

    // Nothing outside the Berea range (allowing for seven-digit rounding).
    auto expectWithin = [](const std::vector<double>& values, double low, double high, const char* column) {
        // Rounding to seven digits moves a value by at most 5e-7 of itself, so a margin of 1e-6 on
        // each side is enough.
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        EXPECT_GE(*least, low * (1 - 1e-6)) << column;
        EXPECT_LE(*most, high * (1 + 1e-6)) << column;
    };
    expectWithin(poreRadius, 2.274e-06, 7.025e-05, "pore radius");
    expectWithin(poreVolume, 2.901e-15, 1.084e-11, "pore volume");
    expectWithin(throatRadius, 5.362e-07, 5.661e-05, "throat radius");
    expectWithin(throatShape, 0.009948, 0.0625, "throat shape factor");

    // Coordination numbers only take values of the histogram, in its proportions.
    const std::set<double> histogramValues{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                           13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 27, 30};
    double sum = 0.0;
    int isolated = 0;
    for (const double z : coordination) {
        // The set leaves out 20, 25, 26, 28 and 29, so a number interpolated between two bins
        // would be caught. The assertion ends the test at the first wrong value instead of
        // reporting thousands.
        ASSERT_TRUE(histogramValues.count(z)) << "coordination number " << z;
        sum += z;
        isolated += z == 0.0 ? 1 : 0;
    }
    // The expected mean is about 3.913. The expected share of pores with coordination number 0 is
    // about 0.0354, or 708 of 20000, and the tolerance of 0.006 allows 120 more or fewer.
    EXPECT_NEAR(sum / 20000.0, 24643.0 / 6298.0, 0.1);
    EXPECT_NEAR(isolated / 20000.0, 223.0 / 6298.0, 0.006);

    // Big pores and throats have big volumes; coordination follows radius loosely.
    EXPECT_GT(rankCorrelation(poreRadius, poreVolume), 0.9);
    EXPECT_GT(rankCorrelation(throatRadius, throatVolume), 0.9);
    // Bounded on both sides: independent draws would give a value near 0, and coordination numbers
    // handed out strictly by radius one near 1. Coordination has few distinct values among 20000
    // pores, so the shared ranks for ties matter here.
    const double radiusCoordination = rankCorrelation(poreRadius, coordination);
    EXPECT_GT(radiusCoordination, 0.3);
    EXPECT_LT(radiusCoordination, 0.9);

    // Compared row by row, because the checks on whole columns cannot show two values that do not
    // fit together in one row.
    for (const ThroatDataRow& row : throats) {
        ASSERT_LE(row.length, row.totalLength);
    }
}

TEST(MakeStatistics, BadArgumentExitsTwoWithOneLineAndWritesNothing)
{
    // The list covers a missing --pores, missing or empty values, unknown names and numbers out of
    // range. The large ones lie just past a limit: 2147483648 is one more than the largest 32-bit
    // int, 4294967296 one more than the largest unsigned one. 1200000000 fits by itself, but twice
    // that is 2400000000, which does not.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--seed", "4"},
        {"--pores"},
        {"--pores", "0"},
        {"--pores", "-3"},
        {"--pores", "12x"},
        {"--pores", ""},
        {"--pores", "2147483648"},
        {"--pores", "1200000000"}, // the default 2 * N throats would not fit a count
        {"--pores", "5", "--throats", "-1"},
        {"--pores", "5", "--box", "0"},
        {"--pores", "5", "--box", "-0.002"},
        {"--pores", "5", "--box", "nan"},
        {"--pores", "5", "--box", "inf"},
        {"--pores", "5", "--box", "2mm"},
        {"--pores", "5", "--seed", "4294967296"},
        {"--pores", "5", "--seed", "-1"},
        {"--pores", "5", "--out="},
        {"--pores", "5", "--colour", "red"},
        {"pores", "5"},
    };
    for (const auto& arguments : cases) {
        // The brackets make an empty argument visible in a failure message.
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += " [" + argument + "]";
        }
        SCOPED_TRACE("arguments:" + shown);
        RunFolder folder;
        const RunResult result = makeStatistics(folder, arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // rfind() with position 0 can match only at the start, so this checks for a prefix.
        EXPECT_EQ(result.err.rfind("eqnet-make-statistics: ", 0), 0u) << result.err;
        EXPECT_TRUE(!result.err.empty() && result.err.back() == '\n');
        EXPECT_EQ(result.out, "");
        // An empty folder rules out forgotten temporaries as well as finished files.
        EXPECT_TRUE(folder.entries().empty());
    }
}

TEST(MakeStatistics, OutputFailureExitsOneAndReplacesNothing)
{
    {
        SCOPED_TRACE("--out names a file");
        RunFolder folder;
        folder.write("taken", "old");
        const RunResult result = makeStatistics(folder, {"--pores", "10", "--out", "taken"});
        // Status 1 stands for output that failed, as opposed to 2 for arguments that were refused.
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken"});
        EXPECT_EQ(folder.read("taken"), "old");
    }
    {
        // The last file cannot take its name: the earlier ones must not be
        // replaced either, and no temporary may be left behind.
        SCOPED_TRACE("a folder where throatData.txt goes");
        RunFolder folder;
        // An existing default.dat shows whether it was replaced, while PoreData.txt is absent, so
        // a new one would show up in entries().
        folder.write("default.dat", "old");
        std::filesystem::create_directory(folder.path() / "throatData.txt");
        const RunResult result = makeStatistics(folder, {"--pores", "10"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"default.dat", "throatData.txt"}));
        EXPECT_EQ(folder.read("default.dat"), "old");
    }
}

TEST(MakeStatistics, HelpPrintsUsageAndWritesNothing)
{
    RunFolder folder;
    const RunResult result = makeStatistics(folder, {"--help"});
    // Asking for help is a success even though --pores is missing, and the usage goes to standard
    // output, not to standard error.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.rfind("usage: eqnet-make-statistics --pores N", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(folder.entries().empty());
}

// Counts and lengths are read as every eqnet command reads whole numbers
// and numbers: no sign on a count, a sign allowed on a number.
TEST(MakeStatistics, ReadsNumbersAsTheCommandsDo)
{
    RunFolder folder;
    // The value of "-0" lies within the range, so it is the sign itself that is refused.
    const RunResult signedCount = makeStatistics(folder, {"--pores", "5", "--throats", "-0"});
    EXPECT_EQ(signedCount.exitStatus, 2);
    EXPECT_EQ(signedCount.err.rfind("eqnet-make-statistics: --throats takes a whole number from 0 to 2147483647, "
                                    "not \"-0\"; usage: ",
                                    0),
              0u)
        << signedCount.err;
    const RunResult signedBox = makeStatistics(folder, {"--pores", "5", "--box", "+0.002"});
    EXPECT_EQ(signedBox.exitStatus, 0) << signedBox.err;
    // The plus sign is accepted but not copied: the file holds the number as the tool prints it.
    // The 10 is the default of two throats for each of the 5 pores.
    EXPECT_EQ(folder.read("default.dat"), "Network dimensions X Y Z\n0.002 0.002 0.002\nPores Throats\n5 10\n");
}

TEST(MakeStatistics, CommittedExampleIsWhatItsReadmeCommandWrites)
{
    const std::filesystem::path example = std::filesystem::path(EQNET_EXAMPLES_DIR) / "berea-like";
    std::istringstream readme(readFile(example / "README.md"));
    std::vector<std::string> arguments;
    bool found = false;
    // Reading ends with the first line that names the program, and the words after the name on
    // that line become the arguments. The command in the README therefore has to stand on one
    // line, without quoted blanks.
    for (std::string line; !found && std::getline(readme, line);) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (found) {
                arguments.push_back(word);
            } else if (word.ends_with("eqnet-make-statistics")) {
                found = true;
            }
        }
    }
    ASSERT_TRUE(found) << "README.md shows no eqnet-make-statistics command";
    ASSERT_NE(std::find(arguments.begin(), arguments.end(), "--pores"), arguments.end());
    // Write into the run folder instead of the folder the command names.
    const auto out = std::find(arguments.begin(), arguments.end(), "--out");
    // The folder must be given as a word of its own after --out; the form "--out=folder" would not
    // be found here.
    ASSERT_NE(out, arguments.end());
    ASSERT_NE(out + 1, arguments.end());
    *(out + 1) = ".";

    RunFolder folder;
    const RunResult result = makeStatistics(folder, arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const std::string& name : fileNames) {
        // Compared inside EXPECT_TRUE so that a difference prints the file's name and not the
        // whole text of both files.
        EXPECT_TRUE(folder.read(name) == readFile(example / name)) << name << " differs from the tool's output";
    }
    const RunParameters parameters = parseRunParameters(readFile(example / "default.dat"));
    EXPECT_EQ(parameters.numPores, 6000);
    // At the Berea density 6000 pores need an edge of about 0.002104, well within this tolerance.
    EXPECT_NEAR(parameters.lengthX, 0.0021, 0.0001);
}

} // namespace
} // namespace eqnet

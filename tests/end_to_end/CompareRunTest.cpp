/*
 * Runs the program's compare command in a fresh folder for each test and checks exit status, both
 * output streams and the JSON file. The expected text comes from the library's own functions,
 * called here on the same files, so the command is held to the library and not to fixed figures.
 * The first test must generate a network before there is anything to compare. The second tells
 * failures apart: status 1 for inputs that cannot be used, status 2 for wrong arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"
#include "format/NetworkReader.h"
#include "input/StatisticsFolder.h"
#include "network/SampleStatistics.h"
#include "report/NetworkComparison.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;
using testing::writeSmallInput;

// A generated network against the statistics it was made from, and against
// itself: the library's comparison, printed and written as JSON.
TEST(CompareRun, ANetworkAgainstItsStatisticsAndItself)
{
    RunFolder folder;
    writeSmallInput(folder, 300, 600);
    ASSERT_EQ(runEqnet({"--seed", "3"}, folder.path()).exitStatus, 0);
    // The statistics get a folder of their own because the run folder also holds the network; "."
    // is then taken as that network and shown as "./EqBerea".
    std::filesystem::create_directory(folder.path() / "stats");
    for (const char* name : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        std::filesystem::copy_file(folder.path() / name, folder.path() / "stats" / name);
    }

    const auto run = runEqnet({"compare", "stats", ".", "--json", "c.json"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const ComparedSample a = compareFigures(readStatisticsFolder(folder.path() / "stats"), "statistics in \"stats\"");
    const ComparedSample b
        = compareFigures(sampleStatistics(readNetworkFiles(folder.path() / "EqBerea")), "network \"./EqBerea\"");
    EXPECT_EQ(run.out, formatComparison(a, b));
    EXPECT_EQ(folder.read("c.json"), formatComparisonJson(a, b));

    const auto itself = runEqnet({"compare", "EqBerea", "./EqBerea_node1.dat"}, folder.path());
    ASSERT_EQ(itself.exitStatus, 0) << itself.out;
    const auto rowsWithDifference = std::count(itself.out.begin(), itself.out.end(), '%');
    // Without this lower bound, an output with no percent sign would pass the check below as 0
    // equal to 0.
    EXPECT_GT(rowsWithDifference, 40);
    std::size_t zeros = 0;
    // The plus sign in the pattern keeps "+10 %" from matching, so the counts agree when each
    // percent sign closes a row with zero difference.
    for (std::size_t at = itself.out.find("+0 %\n"); at != std::string::npos; at = itself.out.find("+0 %\n", at + 1)) {
        ++zeros;
    }
    EXPECT_EQ(static_cast<long>(zeros), rowsWithDifference) << itself.out;
}

TEST(CompareRun, ErrorsAndUsage)
{
    RunFolder folder;
    const auto missing = runEqnet({"compare", "A", "B"}, folder.path());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.out, "A_node1.dat: cannot be read (No such file or directory)\n");
    const auto empty = runEqnet({"compare", ".", "B"}, folder.path());
    EXPECT_EQ(empty.exitStatus, 1);
    EXPECT_NE(empty.out.find("is a folder with no network"), std::string::npos) << empty.out;
    // No operand, one, three, a misspelt option, and an option without its value.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"compare"},
                                               {"compare", "a"},
                                               {"compare", "a", "b", "c"},
                                               {"compare", "a", "b", "--jsn", "x"},
                                               {"compare", "a", "b", "--json"}}) {
        const auto usage = runEqnet(arguments, folder.path());
        EXPECT_EQ(usage.exitStatus, 2) << arguments.back();
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test.
        EXPECT_EQ(usage.err.rfind("eqnet compare: ", 0), 0u) << usage.err;
        EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;
    }
    EXPECT_NE(runEqnet({"compare", "a", "b", "--jsn", "x"}, folder.path()).err.find("did you mean --json?"),
              std::string::npos);
    EXPECT_EQ(runEqnet({"compare", "--help"}, folder.path()).out.rfind("usage: eqnet compare A B", 0), 0u);
}

} // namespace
} // namespace eqnet

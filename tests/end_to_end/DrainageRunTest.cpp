/*
 * Runs the drainage command, and a generating run with --drainage, and compares what they print
 * and write with the library's results for the same network. The first test reads the network back
 * from the generated files, while the second builds it again in memory from the same seed and
 * statistics, so both sides start from equal data. The last test covers refused arguments, a
 * network without a path, and output names that clash. There the exit status, the stream used and
 * the files left behind matter more than the figures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"
#include "flow/Drainage.h"
#include "format/NetworkReader.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "report/DrainageReport.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;
using testing::writeSmallInput;

// `eqnet drainage` on a generated network prints the library's curve and
// writes it, exactly, as TSV, JSON and SVG.
TEST(DrainageRun, CurveOfAGeneratedNetwork)
{
    // The project's example statistics (6000 pores) drain in several steps.
    RunFolder folder;
    for (const char* name : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        std::ifstream in(std::filesystem::path(EQNET_EXAMPLES_DIR) / "berea-like" / name, std::ios::binary);
        folder.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ASSERT_EQ(runEqnet({"--seed", "3"}, folder.path()).exitStatus, 0);
    const auto run = runEqnet({"drainage", "--json", "d.json", "--table", "d.tsv", "--svg", "d.svg", "--events",
                               "e.tsv", "--sw-step", "0.1", "--contact-angle", "20"},
                              folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.err, "");
    DrainageOptions options;
    options.saturationStep = 0.1;
    // The library takes the angle in radians, the command in degrees: 20 becomes about 0.349.
    // Another order of the factors could round differently in the last bit, and the texts below
    // are compared exactly.
    options.contactAngle = 20.0 * 3.14159265358979323846 / 180.0;
    const Network network = readNetworkFiles(folder.path() / "EqBerea");
    const DrainageResult result = computeDrainage(network, options);
    ASSERT_TRUE(result.flows);
    EXPECT_EQ(run.out,
              "Network EqBerea: 6000 pores, " + std::to_string(network.throatCount()) + " throats\n"
                  + formatDrainageReport(result));
    EXPECT_EQ(folder.read("d.tsv"), formatDrainageTable(result));
    EXPECT_EQ(folder.read("d.json"), formatDrainageJson(result));
    EXPECT_EQ(folder.read("d.svg").rfind("<svg ", 0), 0u);
    const std::string events = folder.read("e.tsv");
    EXPECT_EQ(events, formatDrainageEvents(result));
    // The table has one line more than there are events: 10 events give 11 line ends.
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), static_cast<std::ptrdiff_t>(result.events.size()) + 1);
    EXPECT_GT(result.points.size(), 5u);
    // The folder of the network, or one of its files, means that network.
    const auto fromFile
        = runEqnet({"drainage", "./EqBerea_node2.dat", "--sw-step", "0.1", "--contact-angle", "20"}, folder.path());
    // The heading keeps the folder part as typed but drops the file ending, so
    // "./EqBerea_node2.dat" is shown as "./EqBerea".
    EXPECT_EQ(fromFile.out,
              "Network ./EqBerea: 6000 pores, " + std::to_string(network.throatCount()) + " throats\n"
                  + formatDrainageReport(result));
}

// A generating run with --drainage drains the network it made, in memory:
// the library's curve after the run and in the JSON report, with the flow
// figures before it when both are asked for.
TEST(DrainageRun, GeneratingRunWithDrainage)
{
    RunFolder folder;
    writeSmallInput(folder, 1500, 3000);
    const auto run = runEqnet({"--seed", "4", "--flow", "--drainage", "--report-json", "r.json"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    MersenneTwister generator;
    generator.seedWithWord(4u);
    // The box lengths, the counts and the seed have to repeat what writeSmallInput and the command
    // line gave the program. A different value here would give another network and another curve.
    const Network network
        = generateNetwork({0.0005, 0.0005, 0.0005, 1500, 3000}, readPoreStatistics(folder.path(), 1500),
                          readThroatStatistics(folder.path(), 3000), generator);
    const std::string curve = formatDrainageReport(computeDrainage(network));
    // The curve must be the very end of the output, after an empty line. With 2000 characters of
    // output and a curve of 500, the compared part starts at 1499 and is 501 long.
    EXPECT_EQ(run.out.substr(run.out.size() - curve.size() - 1), "\n" + curve);
    const std::string json = folder.read("r.json");
    const std::string member = formatDrainageJson(computeDrainage(network));
    ASSERT_NE(json.find("\"flow\": {"), std::string::npos);
    const auto at = json.find("  \"drainage\": {");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(json.find("\"crossover_sw\": ", at), std::string::npos);
    // Line ends are counted instead of comparing text, since the member sits deeper in the report
    // than in a file of its own. If the member alone has 40 lines, 41 must follow from here, which
    // also requires drainage to be the last member.
    EXPECT_EQ(std::count(json.begin() + static_cast<std::ptrdiff_t>(at), json.end(), '\n'),
              std::count(member.begin(), member.end(), '\n') + 1); // and the report's closing line
}

// Usage errors and run errors are one line each; no file is written.
TEST(DrainageRun, ErrorsAreOneLineAndLeaveNoFiles)
{
    RunFolder folder;
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"drainage", "--json"},
                                               {"drainage", "a", "b"},
                                               {"drainage", "--contact-angle", "90"},
                                               {"drainage", "--tension=-1"},
                                               {"drainage", "--sw-step", "1.5"},
                                               {"drainage", "--max-pc", "x"},
                                               {"drainage", "--flow"}}) {
        const auto usage = runEqnet(arguments, folder.path());
        EXPECT_EQ(usage.exitStatus, 2) << arguments.back();
        EXPECT_EQ(usage.out, "");
        EXPECT_EQ(usage.err.rfind("eqnet drainage: ", 0), 0u) << usage.err;
        EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;
    }

    // Two pores, the second cut off from the outlet: no path.
    folder.write("EqBerea_node1.dat",
                 "2 1e-3 1e-3 1e-3\n1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2\n2 9e-4 5e-4 5e-4 1 1 0 0 2\n");
    folder.write("EqBerea_node2.dat", "1 1e-13 2e-5 0.03 0\n2 1e-13 2e-5 0.03 0\n");
    // Throat 1 joins the inlet (-1) to pore 1 and throat 2 joins the two pores. No line names the
    // outlet (0), so the network can be read but not drained.
    folder.write("EqBerea_link1.dat", "2\n1 -1 1 1e-5 0.03 1e-4\n2 1 2 1e-5 0.03 1e-4\n");
    folder.write("EqBerea_link2.dat", "1 -1 1 0 2e-5 8e-5 1e-14 0\n2 1 2 2e-5 2e-5 6e-5 1e-14 0\n");
    // One target exists beforehand and the other does not, so the failed run is checked both for
    // overwriting and for creating a file.
    folder.write("d.tsv", "old");
    const auto noPath = runEqnet({"drainage", "--table", "d.tsv", "--json", "d.json"}, folder.path());
    EXPECT_EQ(noPath.exitStatus, 1);
    EXPECT_EQ(noPath.out,
              "network EqBerea: no cluster joins the inlet to the outlet; expected a network that water "
              "can flow through\n");
    EXPECT_EQ(folder.read("d.tsv"), "old");
    EXPECT_FALSE(folder.exists("d.json"));

    // The two names differ in spelling but mean one file. The network still has no path, yet this
    // message comes alone, so the targets are checked before that error is reached.
    const auto sameFile = runEqnet({"drainage", "--table", "d.tsv", "--json", "./d.tsv"}, folder.path());
    EXPECT_EQ(sameFile.exitStatus, 1);
    EXPECT_EQ(sameFile.out, "--table \"d.tsv\": the same file as --json; expected a file of its own\n");
    const auto intoNetwork = runEqnet({"drainage", "--svg", "EqBerea_link1.dat"}, folder.path());
    EXPECT_EQ(intoNetwork.exitStatus, 1);
    EXPECT_EQ(intoNetwork.out.rfind("--svg \"EqBerea_link1.dat\": this is the network file", 0), 0u) << intoNetwork.out;
}

} // namespace
} // namespace eqnet

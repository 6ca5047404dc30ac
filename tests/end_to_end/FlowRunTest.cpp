/*
 * Runs the flow command and generating runs with --flow, and checks console text, JSON, VTK and
 * reports against the library's results for the same network. Large cases generate a network first
 * and then read its files back or rebuild it from the seed; small ones write a chain of two pores
 * by hand, so that a single value can be spoiled and the exact error line predicted. Where a run
 * fails, an older output file must keep its content. Status 1 goes with bad input or targets,
 * status 2 with wrong arguments.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"
#include "flow/Flow.h"
#include "flow/FlowAxis.h"
#include "format/NetworkReader.h"
#include "format/NumberFormat.h"
#include "input/StatisticsFiles.h"
#include "network/Connectivity.h"
#include "network/Network.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "report/FlowReport.h"
#include "report/RunReport.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;
using testing::writeSmallInput;

// The number after `"key": ` in a JSON text.
double jsonNumber(const std::string& json, const std::string& key)
{
    // The quote after the key is part of the search, so "porosity" does not match
    // "porosity_without_clay". The first match wins, whatever object it is in.
    const auto at = json.find("\"" + key + "\": ");
    EXPECT_NE(at, std::string::npos) << key;
    // The 4 covers the two quotes, the colon and the space: for "porosity" the number starts 8 + 4
    // = 12 characters after the match.
    const char* begin = json.data() + at + key.size() + 4;
    double value = 0.0;
    // from_chars does not depend on the locale and gives the nearest double, which lets callers
    // compare with EXPECT_EQ. If no number stands here, value stays 0.
    std::from_chars(begin, json.data() + json.size(), value);
    return value;
}

// A network that eqnet generates, then `eqnet flow` on it: the printed and
// the JSON figures are those of the library, the JSON numbers exactly.
TEST(FlowRun, FlowOfAGeneratedNetwork)
{
    RunFolder folder;
    writeSmallInput(folder, 1500, 3000);
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    const auto run = runEqnet({"flow", "--json", "flow.json", "--clay-resistivity", "0.5"}, folder.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.err, "");

    const Network network = readNetworkFiles(folder.path() / "EqBerea");
    // The first option is the resistivity of the water, left at the command's default of 1, and
    // the second that of the clay, as given on the command line.
    const FlowResult result = computeFlow(network, FlowOptions{1.0, 0.5});
    ASSERT_TRUE(result.flows);
    // The layout is spelled out here instead of calling formatFlowReport, so a change of wording
    // or spacing in the report shows up in this test. The numbers still go through
    // formatConsoleDouble, as the console has its own number format.
    EXPECT_EQ(
        run.out,
        "Network EqBerea: 1500 pores, " + std::to_string(network.throatCount())
            + " throats\n"
              "Single-phase flow along x\n"
              "  Absolute permeability        "
            + formatConsoleDouble(result.permeability) + " m2 (" + formatConsoleDouble(result.permeabilityMilliDarcy)
            + " mD)\n"
              "  Formation factor             "
            + formatConsoleDouble(result.formationFactor)
            + "\n"
              "  Porosity                     "
            + formatConsoleDouble(result.porosity) + " (without clay " + formatConsoleDouble(result.porosityWithoutClay)
            + ")\n"
              "  Flowing cluster              "
            + std::to_string(result.flowingPores) + " pores, " + std::to_string(result.flowingThroats)
            + " throats\n"
              "  Left out                     "
            + std::to_string(result.leftOutPores) + " pores, " + std::to_string(result.leftOutThroats) + " throats\n");
    const std::string json = folder.read("flow.json");
    // Exact equality of doubles holds only if the JSON carries enough digits to give the same
    // double back when parsed.
    EXPECT_EQ(jsonNumber(json, "permeability_m2"), result.permeability);
    EXPECT_EQ(jsonNumber(json, "permeability_mD"), result.permeabilityMilliDarcy);
    EXPECT_EQ(jsonNumber(json, "formation_factor"), result.formationFactor);
    EXPECT_EQ(jsonNumber(json, "porosity"), result.porosity);
    EXPECT_EQ(jsonNumber(json, "porosity_without_clay"), result.porosityWithoutClay);
    EXPECT_EQ(jsonNumber(json, "clay_resistivity"), 0.5);
    // The enclosing key is part of the search because jsonNumber knows nothing of nesting and
    // could find "pores" in another object.
    EXPECT_NE(json.find("\"flowing_cluster\": {\n    \"pores\": " + std::to_string(result.flowingPores)),
              std::string::npos);

    // A prefix with a folder, from elsewhere; the default resistivities.
    const auto fromParent
        = runEqnet({"flow", folder.path().filename().string() + "/EqBerea"}, folder.path().parent_path());
    EXPECT_EQ(fromParent.exitStatus, 0) << fromParent.out;
    // This run sets no clay resistivity, so its formation factor is compared with a new
    // computation under default options and not with the result above.
    EXPECT_NE(fromParent.out.find("Formation factor             "
                                  + formatConsoleDouble(computeFlow(network).formationFactor) + "\n"),
              std::string::npos)
        << fromParent.out;

    // The folder of one network, or any of its files, is that network.
    const auto fromFolder = runEqnet({"flow", "."}, folder.path());
    const auto fromFile = runEqnet({"flow", "./EqBerea_link2.dat"}, folder.path());
    const auto fromPrefix = runEqnet({"flow", "./EqBerea"}, folder.path());
    EXPECT_EQ(fromPrefix.exitStatus, 0) << fromPrefix.out;
    // Whole outputs are compared, heading included, so the folder and the file name must both be
    // turned into the same "./EqBerea" that was typed as a prefix.
    EXPECT_EQ(fromFolder.out, fromPrefix.out);
    EXPECT_EQ(fromFile.out, fromPrefix.out);

    // --axis x is the run as it was; all gives the three axes in order, the
    // JSON one object for each.
    const auto alongX
        = runEqnet({"flow", "--axis", "x", "--json", "x.json", "--clay-resistivity", "0.5"}, folder.path());
    EXPECT_EQ(alongX.out, run.out);
    EXPECT_EQ(folder.read("x.json"), json);
    const auto all = runEqnet({"flow", "--axis", "all", "--json", "all.json"}, folder.path());
    ASSERT_EQ(all.exitStatus, 0) << all.out;
    const auto x = all.out.find("Single-phase flow along x\n");
    const auto y = all.out.find("\nSingle-phase flow along y\n");
    const auto z = all.out.find("\nSingle-phase flow along z\n");
    // npos is the largest value of its type, so a missing z heading would still satisfy y < z;
    // hence the test of z by itself. Once z is known to be found, the two comparisons rule out a
    // missing x or y.
    EXPECT_TRUE(x != std::string::npos && x < y && y < z && z != std::string::npos) << all.out;
    const std::string allJson = folder.read("all.json");
    // The x object starts directly with "flows", while the z object names its axis first. For z
    // the value of "flows" is left open, so the test does not depend on this network having a path
    // along z.
    EXPECT_EQ(allJson.rfind("{\n  \"x\": {\n    \"flows\": true,", 0), 0u) << allJson;
    EXPECT_NE(allJson.find("\n  \"z\": {\n    \"axis\": \"z\",\n    \"flows\": "), std::string::npos) << allJson;
    // The first permeability in the text is that of x, because its object comes first.
    EXPECT_EQ(jsonNumber(allJson, "permeability_m2"), computeFlow(network).permeability);

    // The report and the VTK file of a network read from files.
    const auto reported = runEqnet({"flow", "--report", "--vtk", "net.vtp"}, folder.path());
    ASSERT_EQ(reported.exitStatus, 0) << reported.out;
    RunReport report = computeRunReport(network, findClusters(network));
    // A network read from files comes without the statistics it was made from, so the expected
    // report has to leave out the lines about them.
    report.hasStatistics = false;
    // The expected text reuses the run on "./EqBerea". Its heading shows that longer name, so the
    // text is cut at the first line end, which is kept, and a heading with the plain name is put
    // in front.
    EXPECT_EQ(reported.out,
              fromPrefix.out.substr(fromPrefix.out.find('\n'))
                      .insert(0, "Network EqBerea: 1500 pores, " + std::to_string(network.throatCount()) + " throats")
                  + formatRunReport(report));
    EXPECT_EQ(reported.out.find("Porosity of the statistics"), std::string::npos);
    const std::string vtk = folder.read("net.vtp");
    EXPECT_NE(vtk.find("<Piece NumberOfPoints=\""), std::string::npos) << vtk.substr(0, 300);
    for (const char* field : {"Name=\"pressure\"", "Name=\"voltage\"", "Name=\"flux\"", "Name=\"current\""}) {
        EXPECT_NE(vtk.find(field), std::string::npos) << field;
    }
    // Along y alone there are no fields of the network's own throats.
    ASSERT_EQ(runEqnet({"flow", "--axis", "y", "--vtk", "y.vtp"}, folder.path()).exitStatus, 0);
    EXPECT_EQ(folder.read("y.vtp").find("Name=\"pressure\""), std::string::npos);
    // The count is that of the whole network, so throats left out of the flow are drawn as lines
    // too.
    EXPECT_NE(vtk.find("NumberOfLines=\"" + std::to_string(network.throatCount()) + "\""), std::string::npos);
    const auto intoNetwork = runEqnet({"flow", "--vtk", "EqBerea_link1.dat"}, folder.path());
    EXPECT_EQ(intoNetwork.exitStatus, 1);
    EXPECT_EQ(intoNetwork.out.rfind("--vtk \"EqBerea_link1.dat\": this is the network file", 0), 0u) << intoNetwork.out;
}

// A folder with a network but no statistics: the run's error is followed by
// the command that makes the statistics from that network.
TEST(FlowRun, AFolderWithOnlyANetworkNamesTheStatisticsCommand)
{
    RunFolder folder;
    writeSmallInput(folder, 200, 400);
    // A prefix other than the default shows that the name in the hint is found by looking into the
    // folder.
    ASSERT_EQ(runEqnet({"--seed", "1", "--prefix", "Rock"}, folder.path()).exitStatus, 0);
    // Taking away one of the three input files is enough to make the folder useless as statistics,
    // while the network files stay.
    std::filesystem::remove(folder.path() / "default.dat");
    const auto run = runEqnet({"--dir", "."}, folder.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("eqnet: \".\" holds the network Rock; \"eqnet statistics ./Rock --out .\" makes the three "
                           "input files from it\n"),
              std::string::npos)
        << run.err;
    // This is the command from the hint, word for word, which proves that following the advice
    // brings the missing file back.
    const auto made = runEqnet({"statistics", "./Rock", "--out", "."}, folder.path());
    EXPECT_EQ(made.exitStatus, 0) << made.out;
    EXPECT_TRUE(folder.exists("default.dat"));
}

TEST(FlowRun, ErrorsAreOneLineAndLeaveNoFigures)
{
    RunFolder folder;
    // Without an operand the command looks for the prefix EqBerea in the current folder, which
    // holds no network yet.
    const auto missing = runEqnet({"flow", "--json", "flow.json"}, folder.path());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.out, "EqBerea_node1.dat: cannot be read (No such file or directory)\n");
    EXPECT_FALSE(folder.exists("flow.json"));

    writeSmallInput(folder, 200, 400);
    ASSERT_EQ(runEqnet({"--seed", "2"}, folder.path()).exitStatus, 0);
    folder.write("flow.json", "old");
    std::string link2 = folder.read("EqBerea_link2.dat");
    link2.replace(link2.find('\n') + 1, 1, "x");
    folder.write("EqBerea_link2.dat", link2);
    const auto broken = runEqnet({"flow", "--json", "flow.json"}, folder.path());
    EXPECT_EQ(broken.exitStatus, 1);
    // The compared text stops right after the x, since the rest of that field depends on what the
    // generator wrote.
    EXPECT_EQ(broken.out.rfind("EqBerea_link2.dat, line 2: column 1 (throat): expected a whole number, found \"x", 0),
              0u)
        << broken.out;
    EXPECT_EQ(std::count(broken.out.begin(), broken.out.end(), '\n'), 1);
    EXPECT_EQ(folder.read("flow.json"), "old");

    // A conduit of length 0 has no finite conductance: the line names the
    // network and the throat.
    RunFolder chain;
    chain.write("EqBerea_node1.dat",
                "2 1e-3 1e-3 1e-3\n1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2\n2 9e-4 5e-4 5e-4 2 1 0 0 1 2 3\n");
    chain.write("EqBerea_node2.dat", "1 1e-13 2e-5 0.03 0\n2 1e-13 2e-5 0.03 0\n");
    // Throat 2 gets length 0 here and three part lengths of 0 in the next file, so the two files
    // agree and the reader has no mismatch to report. Its neighbours are ordinary, which makes
    // throat 2 the one to be named.
    chain.write("EqBerea_link1.dat", "3\n1 -1 1 1e-5 0.03 1e-4\n2 1 2 1e-5 0.03 0\n3 2 0 1e-5 0.03 1e-4\n");
    chain.write("EqBerea_link2.dat", "1 -1 1 0 2e-5 8e-5 1e-14 0\n2 1 2 0 0 0 1e-14 0\n3 2 0 2e-5 0 8e-5 1e-14 0\n");
    const auto noConductance = runEqnet({"flow"}, chain.path());
    EXPECT_EQ(noConductance.exitStatus, 1);
    EXPECT_EQ(noConductance.out.rfind("network EqBerea: throat 2: its conduit has no finite conductance", 0), 0u)
        << noConductance.out;
    EXPECT_EQ(std::count(noConductance.out.begin(), noConductance.out.end(), '\n'), 1);

    // The network in this folder still has the spoiled throat file, yet the output is the refusal
    // of the target alone. The target is therefore checked before the error in the network is
    // reported.
    const auto intoNetwork = runEqnet({"flow", "--json", "EqBerea_node2.dat"}, folder.path());
    EXPECT_EQ(intoNetwork.exitStatus, 1);
    EXPECT_EQ(intoNetwork.out,
              "--json \"EqBerea_node2.dat\": this is the network file EqBerea_node2.dat; expected "
              "another file name for the figures\n");

    // A special file at the JSON target is refused, never replaced by a
    // regular file.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.json").c_str(), 0644), 0);
    const auto intoFifo = runEqnet({"flow", "--json", "pipe.json"}, folder.path());
    EXPECT_EQ(intoFifo.exitStatus, 1);
    EXPECT_EQ(intoFifo.out.rfind("--json \"pipe.json\": this is a FIFO (named pipe); expected a regular file", 0), 0u)
        << intoFifo.out;
    EXPECT_TRUE(std::filesystem::is_fifo(folder.path() / "pipe.json"));

    // An option without a value, two operands, a resistivity of 0, one that is no number, and
    // --flow, which belongs to generating runs.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"flow", "--json"},
                                               {"flow", "a", "b"},
                                               {"flow", "--clay-resistivity", "0"},
                                               {"flow", "--water-resistivity=x"},
                                               {"flow", "--flow"}}) {
        const auto usage = runEqnet(arguments, folder.path());
        EXPECT_EQ(usage.exitStatus, 2) << arguments.back();
        EXPECT_EQ(usage.out, "");
        EXPECT_EQ(usage.err.rfind("eqnet flow: ", 0), 0u) << usage.err;
        EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;
    }
}

// A chain of two pores between the reservoirs as the four files PREFIX_*.
void writeTwoPores(const RunFolder& folder, const std::string& prefix = "EqBerea")
{
    // After a pore's position come its number of throats, the neighbours, an inlet and an outlet
    // flag, and the throats. Pore 2 has 2 throats, neighbours 1 and 0 (the outlet), flags 0 and 1,
    // and throats 2 and 3. These lists must match the throat files, or the reader refuses the
    // network.
    folder.write(prefix + "_node1.dat",
                 "2 1e-3 1e-3 1e-3\n1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2\n2 9e-4 5e-4 5e-4 2 1 0 0 1 2 3\n");
    folder.write(prefix + "_node2.dat", "1 1e-13 2e-5 0.03 0\n2 1e-13 2e-5 0.03 0\n");
    // The last column is the total length and must change together with the next file: for throat
    // 2 the parts 2e-5, 2e-5 and 3.6e-4 add up to 4e-4.
    folder.write(prefix + "_link1.dat", "3\n1 -1 1 1e-5 0.03 1e-4\n2 1 2 1e-5 0.03 4e-4\n3 2 0 1e-5 0.03 1e-4\n");
    folder.write(prefix + "_link2.dat",
                 "1 -1 1 0 2e-5 8e-5 1e-14 0\n2 1 2 2e-5 2e-5 3.6e-4 1e-14 0\n3 2 0 2e-5 0 8e-5 1e-14 0\n");
}

// Files whose figures would be wrong are refused by `eqnet flow` with one
// line naming the file, the line and the value; no figures, no JSON. (The
// reader's tests hold every value; these are the ones that printed a
// permeability before.)
TEST(FlowRun, ValuesThatWouldGiveWrongFiguresAreRefused)
{
    // One edit and its outcome: the first occurrence of from in the file becomes to, and line is
    // the complete expected output without its line end.
    struct Refused {
        const char* file;
        const char* from;
        const char* to;
        const char* line;
    };
    const Refused cases[] = {
        {"EqBerea_node2.dat", "1 1e-13 2e-5 0.03", "1 1e-13 2e-5 -0.03",
         "EqBerea_node2.dat, line 1: column 4 (shape factor): expected a positive number, found \"-0.03\""},
        {"EqBerea_link2.dat", "2 1 2 2e-5", "2 1 2 -2e-5",
         "EqBerea_link2.dat, line 2: column 4 (pore 1 length): expected a number of at least 0, found \"-2e-5\""},
        {"EqBerea_node2.dat", "2 1e-13", "2 -9e-10",
         "EqBerea_node2.dat, line 2: column 2 (volume): expected a number of at least 0, found \"-9e-10\""},
        {"EqBerea_node1.dat", "2 1e-3 1e-3 1e-3", "2 1e308 1e308 1e308",
         "EqBerea_node1.dat, line 1: column 2 (box length x): expected a positive length of at least 1e-100 and at "
         "most 1e100 metres, found \"1e308\""},
        {"EqBerea_node1.dat", "2 1e-3 1e-3 1e-3", "2 1e-3 1e-200 1e-3",
         "EqBerea_node1.dat, line 1: column 3 (box length y): expected a positive length of at least 1e-100 and at "
         "most 1e100 metres, found \"1e-200\""},
        {"EqBerea_node1.dat", "2 9e-4 5e-4 5e-4 2 1 0 0 1 2 3", "2 9e-4 5e-4 5e-4 1 1 0 1 2",
         "EqBerea_link1.dat, line 4: throat 3 joins pore 2 and the outlet reservoir (0), but pore 2 does not list it "
         "in "
         "EqBerea_node1.dat; expected each pore to list the throats that end at it"},
    };
    for (const Refused& c : cases) {
        // A new folder for each case keeps the edits from adding up, so the reported error can
        // come only from the current one.
        RunFolder folder;
        writeTwoPores(folder);
        std::string text = folder.read(c.file);
        // If the texts in writeTwoPores change, the edit would no longer find its place; stopping
        // here says so before the replacement is tried.
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        folder.write(c.file, text);
        folder.write("flow.json", "old");
        const auto run = runEqnet({"flow", "--json", "flow.json"}, folder.path());
        EXPECT_EQ(run.exitStatus, 1) << c.line;
        EXPECT_EQ(run.out, std::string(c.line) + "\n");
        EXPECT_EQ(folder.read("flow.json"), "old");
    }
}

// "--json -" writes the JSON after the figures on standard output (no file
// "-"); a prefix with control characters is shown escaped, on one line.
TEST(FlowRun, JsonToStandardOutputAndEscapedNames)
{
    RunFolder folder;
    writeTwoPores(folder);
    const auto toFile = runEqnet({"flow", "--json", "flow.json"}, folder.path());
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.out;
    const auto toConsole = runEqnet({"flow", "--json", "-"}, folder.path());
    ASSERT_EQ(toConsole.exitStatus, 0) << toConsole.out;
    // The figures must be the same in both runs and the JSON must follow them directly, with no
    // separator between.
    EXPECT_EQ(toConsole.out, toFile.out + folder.read("flow.json"));
    EXPECT_FALSE(folder.exists("-"));

    // The line feed would split a message in two, and the escape sequence clears the screen on
    // many terminals. The hexadecimal escape ends at the bracket because that is not a hexadecimal
    // digit.
    const std::string oddPrefix = "two\npores\x1b[2J";
    writeTwoPores(folder, oddPrefix);
    const auto odd = runEqnet({"flow", oddPrefix}, folder.path());
    ASSERT_EQ(odd.exitStatus, 0) << odd.out;
    // The doubled backslashes stand for one printed backslash each. If the line feed were printed
    // as it is, the cut would fall right after "Network two" and the comparison would fail.
    EXPECT_EQ(odd.out.substr(0, odd.out.find('\n')), "Network two\\x0Apores\\x1B[2J: 2 pores, 3 throats");
    std::filesystem::remove(folder.path() / (oddPrefix + "_link2.dat"));
    const auto missing = runEqnet({"flow", oddPrefix, "--json", "bad\nname.json"}, folder.path());
    EXPECT_EQ(missing.exitStatus, 1);
    // The JSON name has a line feed as well, but the unreadable network ends the run with this
    // single line.
    EXPECT_EQ(missing.out, "two\\x0Apores\\x1B[2J_link2.dat: cannot be read (No such file or directory)\n");
}

// A generating run with --flow solves the network it made, in memory: the
// same figures as the library on that network, printed after the run and
// added to both reports; the network files are those of a run without it.
TEST(FlowRun, GeneratingRunWithFlowAddsTheFiguresToTheReports)
{
    RunFolder plain;
    RunFolder solved;
    for (const RunFolder* folder : {&plain, &solved}) {
        writeSmallInput(*folder, 1500, 3000);
    }
    ASSERT_EQ(runEqnet({"--seed", "4", "--report-json", "r.json"}, plain.path()).exitStatus, 0);
    const auto alone = runEqnet({"--seed", "4", "--flow", "--water-resistivity", "2"}, solved.path());
    ASSERT_EQ(alone.exitStatus, 0) << alone.out << alone.err;
    for (const char* name : testing::networkFileNames) {
        // The same seed must give identical files with and without --flow, so solving may neither
        // change the network nor disturb the random numbers it is made from.
        EXPECT_EQ(solved.read(name), plain.read(name)) << name;
    }
    EXPECT_EQ(plain.read("r.json").find("\"flow\""), std::string::npos) << "no flow figures without --flow";

    MersenneTwister generator;
    generator.seedWithWord(4u);
    const Network network
        = generateNetwork({0.0005, 0.0005, 0.0005, 1500, 3000}, readPoreStatistics(solved.path(), 1500),
                          readThroatStatistics(solved.path(), 3000), generator);
    // A water resistivity of 2 differs from the default, so the figures agree only if the option
    // reaches the solver.
    const FlowResult result = computeFlow(network, FlowOptions{2.0, 1.0});
    ASSERT_TRUE(result.flows);
    const std::string figures = formatFlowReport(result);
    EXPECT_EQ(alone.out.substr(alone.out.size() - figures.size() - 1), "\n" + figures);

    const auto reported = runEqnet(
        {"--seed", "4", "--flow", "--water-resistivity", "2", "--report", "--report-json", "r.json"}, solved.path());
    ASSERT_EQ(reported.exitStatus, 0) << reported.out << reported.err;
    EXPECT_EQ(reported.out.substr(reported.out.size() - figures.size() - 1), "\n" + figures);
    const std::string json = solved.read("r.json");
    // Up to the new member the reports may differ in one comma. If "flow" starts at 1000, the
    // first 997 characters must be equal, and the last 3 are the brace, the comma and the line
    // end, where the plain report has no comma.
    EXPECT_EQ(json.substr(0, json.find("  \"flow\": ")),
              plain.read("r.json").substr(0, json.find("  \"flow\": ") - 3) + "},\n");
    EXPECT_EQ(jsonNumber(json, "permeability_m2"), result.permeability);
    EXPECT_EQ(jsonNumber(json, "formation_factor"), result.formationFactor);
    EXPECT_EQ(jsonNumber(json, "water_resistivity"), 2.0);

    // Along the three axes: the library's figures for each, in order.
    const auto all = runEqnet({"--seed", "4", "--flow", "--axis", "all", "--water-resistivity", "2"}, solved.path());
    ASSERT_EQ(all.exitStatus, 0) << all.out << all.err;
    std::string three;
    for (const FlowAxis axis : {FlowAxis::x, FlowAxis::y, FlowAxis::z}) {
        // Each report is preceded by an empty line, and the loop order x, y, z is the order in
        // which the run must print them.
        three += "\n" + formatFlowReport(computeFlowAlong(network, axis, FlowOptions{2.0, 1.0}));
    }
    EXPECT_EQ(all.out.substr(all.out.size() - three.size()), three);
}

} // namespace
} // namespace eqnet

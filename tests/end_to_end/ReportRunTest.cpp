/*
 * Checks the options --report, --report-json and --vtk: what they add to a run, and that a failure
 * in one of them costs no existing network. A run with all the options is compared with a plain
 * one, and the numbers in its report, JSON and VTK file are checked against the plain transcript.
 * The other tests give JSON paths that cannot be used, which must stop the run early, and a size
 * limit that only the VTK file exceeds. That last test needs input with long decimals, which a
 * helper here writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"
#include "TextLines.h"

namespace eqnet {
namespace {

using testing::ChildLimits;
using testing::lastLine;
using testing::networkFileNames;
using testing::runEqnet;
using testing::RunFolder;
using testing::writeSmallInput;

// The number after the last tab of the transcript line that starts with the label.
std::string transcriptValue(const std::string& out, const std::string& label)
{
    // Finds the label, then the end of its line, then the last tab before that end, and returns
    // what lies between. From "Total number of inlet pores =\t\t\t12\n" it gives "12". The label
    // must occur in the output and its line must hold a tab; the first occurrence counts.
    const auto at = out.find(label);
    const auto value = out.find_last_of('\t', out.find('\n', at)) + 1;
    return out.substr(value, out.find('\n', at) - value);
}

TEST(ReportRun, OptionsAddTheReportAndTwoFilesAndChangeNothingElse)
{
    RunFolder plain;
    RunFolder full;
    for (const RunFolder* folder : {&plain, &full}) {
        writeSmallInput(*folder, 300, 700);
    }
    // Both runs share seed and input, so the extra options are the only difference between them.
    const auto before = runEqnet({"--seed", "5"}, plain.path());
    const auto after = runEqnet({"--seed", "5", "--report", "--report-json", "r.json", "--vtk"}, full.path());
    ASSERT_EQ(before.exitStatus, 0) << before.out;
    ASSERT_EQ(after.exitStatus, 0) << after.out;
    EXPECT_EQ(before.err, "");
    EXPECT_EQ(after.err, "") << "no progress text when standard error is not a terminal";
    for (const char* name : networkFileNames) {
        EXPECT_EQ(plain.read(name), full.read(name)) << name;
    }
    EXPECT_FALSE(plain.exists("EqBerea.vtp"));
    EXPECT_EQ(
        full.entries(),
        (std::vector<std::string>{"EqBerea.vtp", "EqBerea_link1.dat", "EqBerea_link2.dat", "EqBerea_node1.dat",
                                  "EqBerea_node2.dat", "PoreData.txt", "default.dat", "r.json", "throatData.txt"}));

    // The transcript is the default one, then the report.
    ASSERT_EQ(after.out.substr(0, before.out.size()), before.out);
    ASSERT_TRUE(before.out.ends_with("Equivalent network generation succesfully completed.\n"));
    const std::string report = after.out.substr(before.out.size());
    const std::string throats = transcriptValue(before.out, "Total throat number connected =");
    const std::string inlets = transcriptValue(before.out, "Total number of inlet pores =");
    const std::string outlets = transcriptValue(before.out, "Total number of outlet pores =");
    // One character more than the number is taken, so that the line end is compared too: for "698"
    // the text is "698\n", and a count of 6981 would not pass.
    const std::string linkHeader = full.read("EqBerea_link1.dat").substr(0, throats.size() + 1);
    EXPECT_EQ(linkHeader, throats + "\n");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // report begins with this text.
    EXPECT_EQ(report.rfind("\nRun report\n  Pores                        300\n  Throats                      " + throats
                               + "\n  Inlet pores                  " + inlets + "\n  Outlet pores                 "
                               + outlets + "\n",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("\n  Rank matching "), std::string::npos);

    const std::string json = full.read("r.json");
    EXPECT_EQ(json.rfind("{\n  \"pores\": 300,\n  \"throats\": " + throats + ",\n  \"inlet_pores\": " + inlets
                             + ",\n  \"outlet_pores\": " + outlets + ",\n",
                         0),
              0u)
        << json;
    // The VTK file has one point for each pore and one more for each inlet and outlet pore: with
    // 12 inlets and 15 outlets, 300 + 12 + 15 = 327. Each throat is one line.
    const std::string piece = "<Piece NumberOfPoints=\"" + std::to_string(300 + std::stoi(inlets) + std::stoi(outlets))
        + "\" NumberOfVerts=\"0\" NumberOfLines=\"" + throats + "\"";
    EXPECT_NE(full.read("EqBerea.vtp").find(piece), std::string::npos);
}

TEST(ReportRun, AJsonPathThatCannotBeWrittenStopsTheRunBeforeAnyOutput)
{
    struct Case {
        std::string path;
        std::string line;
    };
    // Each message repeats the path as it was typed. The case "sub/../PoreData.txt" shows that
    // comparing the text of the path with the run's file names is not enough, since it reaches an
    // input by a detour.
    const std::vector<Case> cases = {
        {"missing/r.json",
         "--report-json \"missing/r.json\": the folder \"missing\" does not exist; expected a file in an existing "
         "folder"},
        {"sub", "--report-json \"sub\": this is a folder; expected the path of a file to write the JSON report to"},
        {"sub/", "--report-json \"sub/\": this is a folder; expected the path of a file to write the JSON report to"},
        {"sub/../PoreData.txt",
         "--report-json \"sub/../PoreData.txt\": this is the run's file PoreData.txt; expected "
         "another file name for the JSON report"},
        {"EqBerea_link1.dat",
         "--report-json \"EqBerea_link1.dat\": this is the run's file EqBerea_link1.dat; "
         "expected another file name for the JSON report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RunFolder folder;
        writeSmallInput(folder, 50, 100);
        // Three of the paths go through sub, so it has to exist before the run, and before the
        // listing that is compared at the end.
        std::filesystem::create_directory(folder.path() / "sub");
        const auto entries = folder.entries();
        const auto result = runEqnet({"--seed", "1", "--vtk", "--report-json", c.path}, folder.path());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(lastLine(result.out), c.line);
        EXPECT_EQ(result.out.find("Input data read in"), std::string::npos) << "stopped before the run";
        EXPECT_EQ(folder.entries(), entries);
    }
}

TEST(ReportRun, AnUnwritableJsonFolderFailsTheWholeOutput)
{
    RunFolder folder;
    writeSmallInput(folder, 150, 300);
    std::filesystem::create_directory(folder.path() / "locked");
    // The child runs unprivileged and must be able to write in the run folder itself, so that
    // locked is the only obstacle left.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // Reading stays allowed, so the test can still look into the folder at the end.
    std::filesystem::permissions(folder.path() / "locked", std::filesystem::perms(0555));
    const auto entries = folder.entries();

    ChildLimits limits;
    limits.unprivileged = true;
    const auto result = runEqnet({"--seed", "1", "--vtk", "--report-json", "locked/r.json"}, folder.path(), limits);
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    // Refused before the network is made: no file can be made in that folder.
    EXPECT_EQ(lastLine(result.out),
              std::filesystem::canonical(folder.path() / "locked").string()
                  + ": no file can be made in this folder (Permission denied); expected a folder "
                    "this run can write r.json to");
    EXPECT_EQ(result.out.find("Writing network data"), std::string::npos) << result.out;
    EXPECT_EQ(folder.entries(), entries) << "no network file, no VTK file, no temporary";
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "locked"));
}

// Statistics whose values have all 17 digits: the VTK file keeps them, the
// network files keep five, so the VTK file is the largest file of a run.
void writeFullPrecisionInput(const RunFolder& folder, int pores, int throats)
{
    // Five labels, three lengths, two labels and two counts, the twelve tokens that default.dat
    // needs.
    folder.write("default.dat",
                 "Network dimensions X Y Z\n0.0005 0.0005 0.0005\nPores Throats\n" + std::to_string(pores) + " "
                     + std::to_string(throats) + "\n");
    // 17 significant digits are enough to give back a double exactly. The space at the end
    // separates the columns, and 32 characters hold the longest such number with its exponent, the
    // space and the closing zero.
    auto digits = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g ", value);
        return std::string(text);
    };
    std::string rows;
    for (int i = 0; i < pores; ++i) {
        // The remainder keeps the radius between 3e-6 and about 1.23e-5 however many pores there
        // are, and dividing by 31 gives most values a long run of digits.
        const double radius = 3e-6 * (1.0 + (i % 97) / 31.0);
        // The first column, the coordination number, is a whole number that cycles from 1 to 5.
        rows += std::to_string(1 + i % 5) + " " + digits(radius * radius * 300.0) + digits(radius)
            + digits(0.03 + i / 7e5) + digits(2e-5 + radius) + "\n";
    }
    folder.write("PoreData.txt", rows);
    rows.clear();
    for (int k = 0; k < throats; ++k) {
        // The same scheme for throats, with radii from 1e-6 to about 6.2e-6. The radius comes
        // first in this table, unlike in the pore table.
        const double radius = 1e-6 * (1.0 + (k % 89) / 17.0);
        rows += digits(radius) + digits(0.03 + k / 9e5) + digits(1e-4 + radius) + digits(2e-5 + radius)
            + digits(radius * radius * 100.0) + "\n";
    }
    folder.write("throatData.txt", rows);
}

TEST(ReportRun, AFailedVtkWriteKeepsThePreviousNetwork)
{
    RunFolder folder;
    RunFolder sizes;
    for (const RunFolder* run : {&folder, &sizes}) {
        // Both folders get the same input, so the sizes measured in one hold for the limited run
        // in the other, which uses the same seed 2.
        writeFullPrecisionInput(*run, 400, 900);
    }
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    ASSERT_EQ(runEqnet({"--seed", "2", "--vtk"}, sizes.path()).exitStatus, 0);
    std::uintmax_t largestNetworkFile = 0;
    for (const char* name : networkFileNames) {
        largestNetworkFile = std::max(largestNetworkFile, std::filesystem::file_size(sizes.path() / name));
    }
    const auto vtkSize = std::filesystem::file_size(sizes.path() / "EqBerea.vtp");
    // The gap must be at least 3 for the midpoint to lie strictly between the two sizes despite
    // the integer division: 1000 and 1003 give 1001. With a gap of 1 it would equal the network
    // file's size.
    ASSERT_GT(vtkSize, largestNetworkFile + 2);
    std::vector<std::string> previous;
    for (const char* name : networkFileNames) {
        previous.push_back(folder.read(name));
    }
    const auto entries = folder.entries();

    // The network files fit under the limit, the VTK file does not.
    ChildLimits limits;
    limits.fileSizeLimit = (largestNetworkFile + vtkSize) / 2;
    // Seed 2 again, as in the measuring run, while the files already in this folder come from seed
    // 1, so a replaced network would show.
    const auto result = runEqnet({"--seed", "2", "--vtk"}, folder.path(), limits);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(lastLine(result.out), "writing EqBerea.vtp failed (writing EqBerea.vtp: File too large)");
    EXPECT_EQ(result.out.find("succesfully"), std::string::npos);
    for (std::size_t k = 0; k < previous.size(); ++k) {
        EXPECT_EQ(folder.read(networkFileNames[k]), previous[k]) << networkFileNames[k];
    }
    // The first run here had no --vtk, so the list holds no EqBerea.vtp; a partly written one
    // would be noticed.
    EXPECT_EQ(folder.entries(), entries);
}

} // namespace
} // namespace eqnet

/*
 * Runs eqnet on broken inputs and checks that it stops with status 1 and says what is wrong. The
 * usual path is to write a good small input, put marker files in place of an earlier network,
 * break one thing, list the folder and run. Afterwards the markers and the listing must be
 * unchanged, so a failed run neither overwrites a network nor leaves files behind. The table of
 * cases compares the whole transcript, while the later tests look for one message in it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"

namespace eqnet {
namespace {

using testing::networkFileNames;
using testing::RunFolder;
using testing::runEqnet;
using testing::writeSmallInput;

// Compared character for character with the program's output, so a change to its wording, tabs or
// blank lines has to be made here too.
const std::string banner = "\nEquivalent Quorvane for Berea Network\nVersion: 001 - Work in Progress\n";
// The sizes and the counts 20 and 40 are those of the input the table test writes with
// writeSmallInput(folder, 20, 40); the two must change together. Only cases whose default.dat is
// read without error get this far.
const std::string echo = "\nInput data read in from default data file.\n"
                         "Dimension of equivalent network desired:\t0.0005m X 0.0005m X 0.0005m\n"
                         "Number of pores =\t\t\t\t20\nDesired number of throats =\t\t\t40\n";

// A previous network in the folder, which a failed run must leave alone.
void writeOldNetwork(const RunFolder& folder)
{
    // Each file holds its own name, so files that were swapped would be noticed as well as files
    // that were overwritten.
    for (const char* name : networkFileNames) {
        folder.write(name, std::string("old ") + name + "\n");
    }
}

void expectOldNetworkUntouched(const RunFolder& folder, const std::vector<std::string>& entriesBefore)
{
    for (const char* name : networkFileNames) {
        EXPECT_EQ(folder.read(name), std::string("old ") + name + "\n") << name;
    }
    // The listing catches what the contents cannot show, such as a temporary file left behind.
    EXPECT_EQ(folder.entries(), entriesBefore);
}

TEST(InputErrors, EachEndsWithOneLineAndStatusOneAndTouchesNoOutput)
{
    struct Case {
        const char* what;
        std::function<void(const RunFolder&)> breakInput;
        std::string transcript;
        // The missing file standard error must name; none: nothing there.
        const char* missing = nullptr;
    };
    const std::string pending = "\nEquivalent network generation in progress: \n"
                                "\nTotal number of inlet pores =\t\t\t";
    // The positions in the messages follow from the broken text. "Network dimensions X Y Z" gives
    // five tokens and "0.1 0.1" two more, so the file ends after 7 and token 8 is missing. In "a b
    // c d e 1 1 1 f g -20 40" ten tokens come before -20, which makes it token 11. One pore row
    // where 20 are needed makes row 2 the first one missing. The header case reads the old table
    // before write replaces it, so the good rows still follow the bad line.
    const Case cases[] = {
        {"no default.dat", [](const RunFolder& f) { std::filesystem::remove(f.path() / "default.dat"); },
         banner + "Error opening input data file.\n", "default.dat"},
        {"default.dat too short", [](const RunFolder& f) { f.write("default.dat", "Network dimensions X Y Z\n0.1 0.1\n"); },
         banner + "default.dat, token 8 (box length along z): expected 12 tokens (five labels, three box lengths, two labels, two counts), found the end of the file after 7 tokens\n"},
        {"negative pore count", [](const RunFolder& f) { f.write("default.dat", "a b c d e 1 1 1 f g -20 40"); },
         banner + "default.dat, line 1, token 11 (number of pores): expected a whole number of at least 0, found \"-20\"\n"},
        {"no PoreData.txt", [](const RunFolder& f) { std::filesystem::remove(f.path() / "PoreData.txt"); },
         banner + echo + "Opening pore coordination number distrubtion data failed\n", "PoreData.txt"},
        {"no statistics at all",
         [](const RunFolder& f) {
             // With both tables gone only PoreData.txt is reported, which fixes the order in which
             // a run meets them.
             std::filesystem::remove(f.path() / "PoreData.txt");
             std::filesystem::remove(f.path() / "throatData.txt");
         },
         banner + echo + "Opening pore coordination number distrubtion data failed\n", "PoreData.txt"},
        {"no throatData.txt", [](const RunFolder& f) { std::filesystem::remove(f.path() / "throatData.txt"); },
         banner + echo + "opening throat radius input file failed\n", "throatData.txt"},
        {"too few pore rows", [](const RunFolder& f) { f.write("PoreData.txt", "3 1e-14 1e-5 0.03 2e-5\n"); },
         banner + echo + "PoreData.txt, row 2, column 1 (coordination number): expected a number, found the end of the file after line 1 (the run needs 20 rows)\n"},
        {"a header line in the throat table",
         [](const RunFolder& f) { f.write("throatData.txt", "radius shape total length volume\n" + f.read("throatData.txt")); },
         banner + echo + "throatData.txt, line 1, row 1, column 1 (radius): expected a number, found \"radius\"\n"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the damage of one from reaching the next.
        RunFolder folder;
        writeSmallInput(folder, 20, 40);
        writeOldNetwork(folder);
        c.breakInput(folder);
        // Listed after breakInput, since some cases remove an input; an earlier list would still
        // hold that name and the final comparison would fail.
        const auto entries = folder.entries();
        const auto result = runEqnet({"--seed", "3"}, folder.path());
        EXPECT_EQ(result.exitStatus, 1) << c.what;
        EXPECT_EQ(result.out, c.transcript) << c.what;
        // The message is expected with the resolved path, so canonical is needed where the folder
        // is reached through a symbolic link.
        const std::string where = c.missing == nullptr ? std::string()
                                                       : std::string(c.missing) + " in "
                                                             + std::filesystem::canonical(folder.path()).string()
                                                             + ": No such file or directory\n";
        EXPECT_EQ(result.err, where) << c.what;
        expectOldNetworkUntouched(folder, entries);
    }
}

TEST(InputErrors, ThroatsWithAnEmptyThroatTable)
{
    RunFolder folder;
    writeSmallInput(folder, 20, 0);
    writeOldNetwork(folder);
    const auto entries = folder.entries();
    const auto result = runEqnet({"--seed", "3"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    // Only the start of the message is fixed here; the checks below settle where it stands in the
    // transcript.
    const std::string last = "throatData.txt: the network has ";
    const auto at = result.out.rfind(last);
    ASSERT_NE(at, std::string::npos) << result.out;
    // The first line end after the message is also the last character of the output, so the
    // message is one line and nothing follows it.
    EXPECT_EQ(result.out.find('\n', at), result.out.size() - 1);
    EXPECT_EQ(result.out.find("Writing network data"), std::string::npos);
    expectOldNetworkUntouched(folder, entries);
}

TEST(InputErrors, HugeCountsFailOnTheMissingRowsNotOnMemory)
{
    RunFolder folder;
    writeSmallInput(folder, 20, 40);
    // Only the counts are replaced; the pore table keeps its 20 rows, so row 21 is the first one
    // missing. A run that set aside memory for two billion pores before reading could fail in
    // another way, and the message would not appear.
    folder.write("default.dat", "a b c d e 0.0005 0.0005 0.0005 f g 2000000000 2147483647");
    const auto result = runEqnet({"--seed", "3"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("PoreData.txt, row 21, column 1 (coordination number): expected a number, found the end "
                              "of the file after line 20 (the run needs 2000000000 rows)\n"),
              std::string::npos)
        << result.out;
}

} // namespace
} // namespace eqnet

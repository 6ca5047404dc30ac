/*
 * Runs the eqnet program in fresh folders and judges it by exit status, console text and the
 * network files it leaves. Input comes from writeSmallInput or the copied berea-like example, and
 * has to be in the folder before a run that generates a network. The results are then checked in
 * several ways: against exact text, against a replay of the random generator, against another run,
 * against stored hashes and golden files, and by parsing the four files and cross-checking them.
 * Exit statuses are mostly asserted first, so that a failed run stops a test before its files are
 * compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "RunFolder.h"
#include "SmallInput.h"
#include "TextLines.h"
#include "format/NumberFormat.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using testing::firstDifference;
using testing::linesOf;
using testing::networkFileNames;
using testing::readFileBytes;
using testing::runEqnet;
using testing::RunFolder;
using testing::writeSmallInput;

// Splits a line at white space and keeps one entry per token, so that indices match the file's
// columns. A token in exponent notation becomes 0, since only the integer columns are compared; "7
// 5.0000e-004 -1" gives {7, 0, -1}.
std::vector<long long> fieldsOf(const std::string& line)
{
    std::istringstream in(line);
    std::vector<long long> fields;
    std::string token;
    while (in >> token) {
        fields.push_back(token.find('e') == std::string::npos ? std::stoll(token) : 0);
    }
    return fields;
}

// The four files describe one consistent network: counts agree, every
// connection stands on both sides, and throat ends are real pores or the
// reservoirs -1 and 0.
void expectConsistentNetwork(const RunFolder& folder, int pores)
{
    // A failed ASSERT below leaves only this helper; the calling test goes on with its own next
    // statement.
    const auto node1 = linesOf(folder.read("EqBerea_node1.dat"));
    const auto node2 = linesOf(folder.read("EqBerea_node2.dat"));
    const auto link1 = linesOf(folder.read("EqBerea_link1.dat"));
    const auto link2 = linesOf(folder.read("EqBerea_link2.dat"));
    // node1 has a header line before its pore rows and node2 has none, so 300 pores take 301 and
    // 300 lines. link1 and link2 differ in the same way, with the throat count as link1's header.
    ASSERT_EQ(node1.size(), static_cast<std::size_t>(pores) + 1);
    ASSERT_EQ(node2.size(), static_cast<std::size_t>(pores));
    ASSERT_FALSE(link1.empty());
    const auto throats = static_cast<std::size_t>(std::stoll(link1[0]));
    ASSERT_EQ(link1.size(), throats + 1);
    ASSERT_EQ(link2.size(), throats);

    // The two ends of a throat under its number, filled from link1 first so that the pore rows of
    // node1 can be checked against it.
    std::map<long long, std::pair<long long, long long>> ends;
    for (std::size_t k = 0; k < throats; ++k) {
        const auto fields = fieldsOf(link1[k + 1]);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[0], static_cast<long long>(k) + 1);
        EXPECT_EQ(fieldsOf(link2[k]).size(), 8u);
        // Both link files have to name the same first end, which ties their rows together.
        EXPECT_EQ(fieldsOf(link2[k])[1], fields[1]);
        ends[fields[0]] = {fields[1], fields[2]};
    }
    std::size_t attachments = 0;
    for (int i = 1; i <= pores; ++i) {
        const auto fields = fieldsOf(node1[static_cast<std::size_t>(i)]);
        ASSERT_GE(fields.size(), 7u);
        EXPECT_EQ(fields[0], i);
        // A row with coordination number n has 5 leading fields, n neighbours, the inlet and
        // outlet flags, then n throat numbers: 7 + 2n in all. For n = 2 the neighbours are fields
        // 5 and 6, the flags 7 and 8, the throats 9 and 10. The length is asserted before anything
        // is read at these offsets.
        const auto coordination = static_cast<std::size_t>(fields[4]);
        ASSERT_EQ(fields.size(), 7 + 2 * coordination) << node1[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < coordination; ++c) {
            const long long neighbour = fields[5 + c];
            const long long throat = fields[7 + coordination + c];
            // Checked before the lookup, because operator[] would add an unknown throat to the map
            // with ends 0 and 0.
            ASSERT_TRUE(ends.count(throat)) << throat;
            const auto [a, b] = ends[throat];
            // The c-th neighbour belongs to the c-th throat; this pore may be either end of it.
            EXPECT_TRUE((a == i && b == neighbour) || (b == i && a == neighbour)) << "throat " << throat;
            ++attachments;
        }
        const long long isInlet = fields[5 + coordination];
        const long long isOutlet = fields[6 + coordination];
        // A set is enough here: the flags say whether a reservoir is among the neighbours, not how
        // often.
        std::set<long long> neighbours(fields.begin() + 5, fields.begin() + 5 + static_cast<long>(coordination));
        EXPECT_EQ(isInlet == 1, neighbours.count(-1) == 1);
        EXPECT_EQ(isOutlet == 1, neighbours.count(0) == 1);
    }
    // Counted from the throats' side: one between two pores adds 2, one between a pore and a
    // reservoir adds 1. Equal totals show that no pore row leaves out a throat that link1 gives
    // it.
    std::size_t expectedAttachments = 0;
    for (const auto& [throat, pair] : ends) {
        expectedAttachments += (pair.first > 0 ? 1u : 0u) + (pair.second > 0 ? 1u : 0u);
        // The inlet, -1, may stand only as the first end and the outlet, 0, only as the second.
        EXPECT_TRUE(pair.first == -1 || (pair.first >= 1 && pair.first <= pores));
        EXPECT_TRUE(pair.second == 0 || (pair.second >= 1 && pair.second <= pores));
    }
    EXPECT_EQ(attachments, expectedAttachments);
}

// Compares the whole console text, so a change to any word, tab or blank line of the transcript
// has to be made here too. The counts in it hold for this seed and input only, and are derived
// again below.
TEST(Run, SeededRunPrintsTheTranscriptAndWritesAConsistentNetwork)
{
    RunFolder folder;
    writeSmallInput(folder, 300, 700);
    const auto result = runEqnet({"--seed", "5"}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\nEquivalent Quorvane for Berea Network\nVersion: 001 - Work in Progress\n"
              "\nInput data read in from default data file.\n"
              "Dimension of equivalent network desired:\t0.0005m X 0.0005m X 0.0005m\n"
              "Number of pores =\t\t\t\t300\nDesired number of throats =\t\t\t700\n"
              "\nEquivalent network generation in progress: \n"
              "\nTotal number of inlet pores =\t\t\t9\nTotal number of outlet pores =\t\t\t8\n\n"
              "\nTotal throat number connected =\t\t\t287\nPercentage of unconnected throats =\t\t46.1538\n"
              "\nWriting network data to output files.\n\n"
              "Equivalent network generation succesfully completed.\n");
    expectConsistentNetwork(folder, 300);

    // The slab counts above, from the generator's words alone: x is the first
    // of three draws per pore, inlet below 2.2% of the box, outlet above 97.8%.
    MersenneTwister replay;
    replay.seedWithWord(5u);
    int inlets = 0;
    int outlets = 0;
    for (int i = 0; i < 300; ++i) {
        const double x = replay.nextUnit(0.0005);
        // These two draws are dropped, but they have to be made: without them the next pore's x
        // would come from this pore's remaining draws.
        replay.nextUnit(0.0005);
        replay.nextUnit(0.0005);
        inlets += x < 0.0005 * 0.022 ? 1 : 0;
        outlets += 0.0005 - 0.0005 * 0.022 < x ? 1 : 0;
    }
    EXPECT_EQ(inlets, 9);
    EXPECT_EQ(outlets, 8);
    // Coordination numbers 1..6, fifty each: 17 + (1050 - 17) / 2 = 533
    // expected throats, so 287 made leave (533 - 287) × 100 / 533 unconnected.
    EXPECT_EQ(formatConsoleDouble(static_cast<double>((533 - 287) * 100) / 533.0), "46.1538");

    // The header is 66 characters: a count 20 wide, three lengths 15 wide and the newline.
    // Exponents have three digits.
    EXPECT_EQ(folder.read("EqBerea_node1.dat").substr(0, 66),
              "                 300    5.0000e-004    5.0000e-004    5.0000e-004\n");
    // The full list of names, three inputs and four outputs, so that a leftover temporary file
    // would fail the test.
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"EqBerea_link1.dat", "EqBerea_link2.dat", "EqBerea_node1.dat",
                                        "EqBerea_node2.dat", "PoreData.txt", "default.dat", "throatData.txt"}));
}

// Covers both spellings of the option, and the seeds 0 and 4294967295, the ends of the unsigned
// 32-bit range. The unseeded run has no expected bytes, so only its structure is checked.
TEST(Run, SameSeedSameFilesAndUnseededRunsWork)
{
    RunFolder first;
    RunFolder second;
    RunFolder other;
    RunFolder unseeded;
    for (const RunFolder* folder : {&first, &second, &other, &unseeded}) {
        writeSmallInput(*folder, 200, 500);
    }
    ASSERT_EQ(runEqnet({"--seed=4294967295"}, first.path()).exitStatus, 0);
    ASSERT_EQ(runEqnet({"--seed", "4294967295"}, second.path()).exitStatus, 0);
    ASSERT_EQ(runEqnet({"--seed", "0"}, other.path()).exitStatus, 0);
    for (const char* name : networkFileNames) {
        EXPECT_EQ(firstDifference(first.read(name), second.read(name)), "") << name;
    }
    EXPECT_NE(first.read("EqBerea_node1.dat"), other.read("EqBerea_node1.dat"));

    const auto result = runEqnet({}, unseeded.path());
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("Equivalent network generation succesfully completed.\n"), std::string::npos);
    expectConsistentNetwork(unseeded, 200);
}

// 64-bit FNV-1a: xor with the byte, then multiply by the prime, wrapping modulo 2^64. The cast
// matters where char is signed, as a byte above 127 would otherwise be sign-extended and change
// the upper bits too.
std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

// FNV-1a hashes of the example network for seed 1 (examples/berea-like).
// Every compiler, optimisation level and machine must write the same bytes
// (the sanitizer run builds this with clang, the normal run with gcc).
TEST(Run, ExampleNetworkIsTheSameOnEveryBuild)
{
    RunFolder folder;
    folder.copyExample("berea-like");
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    // Any change to the bytes written for this example needs new values here.
    const std::pair<const char*, std::uint64_t> expected[] = {
        {"EqBerea_node1.dat", 0xfd45d25a54a4b09fu},
        {"EqBerea_node2.dat", 0x7bc4128d4241775eu},
        {"EqBerea_link1.dat", 0x8aeb30b021dfc90eu},
        {"EqBerea_link2.dat", 0xe6afb1a37393df0du},
    };
    for (const auto& [name, hash] : expected) {
        EXPECT_EQ(fnv1a(folder.read(name)), hash)
            << name << " holds other bytes than before; if the small example network differs too, "
            << "Run.SmallExampleNetworkMatchesItsGoldenFiles shows the first line that differs";
    }
}

// The same for a small network from the example's first rows, compared with
// its files in tests/end_to_end/golden ("EqBerea_node1.dat.golden", ...),
// so that a failure shows the first line that differs.
TEST(Run, SmallExampleNetworkMatchesItsGoldenFiles)
{
    RunFolder folder;
    folder.copyExample("berea-like");
    // Written after the copy, so that it takes the place of the example's default.dat. The box is
    // five times as long in y as in x and z, so mixed-up axes would show.
    folder.write("default.dat", "Network dimensions X Y Z\n0.0003 0.0015 0.0003\nPores Throats\n60 120\n");
    const auto result = runEqnet({"--seed", "13"}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    ASSERT_NE(result.out.find("Total number of inlet pores =\t\t\t3\n"), std::string::npos) << result.out;
    for (const char* name : networkFileNames) {
        const std::string golden
            = readFileBytes(std::filesystem::path(EQNET_GOLDEN_DIR) / (std::string(name) + ".golden"));
        // An empty golden file would match an empty output, so it is refused first.
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(firstDifference(golden, folder.read(name)), "") << name;
    }
}

// With no pores and no throats the expected throat number is 0 as well, and the percentage has to
// print as 0 rather than as the result of 0 / 0. Only node1 and link1 have a header, so the other
// two files are empty.
TEST(Run, ZeroPoresAndNoThroats)
{
    RunFolder folder;
    writeSmallInput(folder, 0, 0);
    const auto result = runEqnet({"--seed", "1"}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("Total throat number connected =\t\t\t0\nPercentage of unconnected throats =\t\t0\n"),
              std::string::npos);
    EXPECT_EQ(folder.read("EqBerea_node1.dat"), "                   0    5.0000e-004    5.0000e-004    5.0000e-004\n");
    EXPECT_EQ(folder.read("EqBerea_node2.dat"), "");
    EXPECT_EQ(folder.read("EqBerea_link1.dat"), "0\n");
    EXPECT_EQ(folder.read("EqBerea_link2.dat"), "");
}

TEST(Run, OptionsAndUsageErrors)
{
    // Help and version are asked for while the folder has no input, which shows that neither needs
    // any.
    RunFolder folder;
    const auto help = runEqnet({"--help"}, folder.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("usage: eqnet", 0), 0u);
    const auto version = runEqnet({"--version"}, folder.path());
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, std::string("Version: 001 - Work in Progress\neqnet ") + EQNET_PROJECT_VERSION + "\n");

    // Valid input is in place from here on, so the failures below can come only from the
    // arguments.
    writeSmallInput(folder, 10, 20);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--sed", "5"}, std::vector<std::string>{"--seed", "x"},
          std::vector<std::string>{"-s"}}) {
        const auto result = runEqnet(arguments, folder.path());
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        // Needed before the next check: for an empty string find gives npos, which equals size() -
        // 1 after wrap-around, and the check would pass.
        ASSERT_FALSE(result.err.empty());
        // The first newline is also the last character, so the message is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_FALSE(folder.exists("EqBerea_node1.dat"));
    }
}

} // namespace
} // namespace eqnet

/*
 * Checks that a pore network read from its four text files (node1, node2, link1, link2) keeps what
 * was written, and that bad input is answered with one exact message. Two sources feed the tests:
 * a generated network, which is written, read and written again so that bytes can be compared, and
 * a hand-written chain of three pores, which tests copy and alter. Several tests repeat the
 * reading with other thread counts and piece sizes, since the outcome must not depend on where the
 * text is cut. Tests that read have to fill their own RunFolder first and then pass the folder
 * with the base name.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "RunFolder.h"
#include "SmallInput.h"
#include "base/RunError.h"
#include "format/NetworkFiles.h"
#include "format/NetworkReader.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "storage/AtomicFileSet.h"

namespace eqnet {
namespace {

using testing::readFileBytes;
using testing::RunFolder;

// Writes a network's four files into a folder, as a run does.
void writeInto(const Network& network, const std::filesystem::path& folder)
{
    AtomicFileSet files;
    writeNetworkFiles(network, files, folder / defaultNetworkPrefix);
    // A fatal assertion returns from this helper only, and needs it to return void. The caller
    // goes on after a failed commit, so the comparisons that follow may then fail as well.
    ASSERT_TRUE(files.commit()) << files.lastError();
}

// A generated network of 400 pores, as the run writes it into `folder`.
Network generatedNetwork(const RunFolder& folder)
{
    // The input files have to be in the folder before the statistics are read from it. The same
    // 400 pores and 800 throats go into the input, both statistics and the generator, and the
    // fixed seed keeps the network the same from run to run.
    testing::writeSmallInput(folder, 400, 800);
    MersenneTwister generator;
    generator.seedWithWord(3u);
    Network network = generateNetwork({0.0005, 0.0005, 0.0005, 400, 800}, readPoreStatistics(folder.path(), 400),
                                      readThroatStatistics(folder.path(), 800), generator);
    writeInto(network, folder.path());
    return network;
}

// The search goes on behind the inserted text. Replacing a line feed by CRLF would otherwise find
// the line feed just inserted and never end. For the same reason `from` must not be empty, as an
// empty string is found at every position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Readings that must all give the same network or error: the default, and
// the files cut into pieces of a byte (a cut in every line and every run of
// white space) and of a few bytes more, on one and on several threads.
const NetworkReadOptions readings[] = {{}, {3, true, 1}, {2, true, 40}, {1, true, 7}};
// The same for files of a few hundred pores.
const NetworkReadOptions largerReadings[] = {{}, {3, true, 64}, {1, true, 1000}};

// One loop runs all readings on the same files, so a failure message needs this text to tell which
// reading went wrong.
std::string readingName(const NetworkReadOptions& options)
{
    return std::to_string(options.threads) + " threads, pieces of " + std::to_string(options.pieceBytes) + " bytes";
}

// Each of `items` with each of largerReadings.
template <typename Item, std::size_t count>
std::vector<std::pair<Item, NetworkReadOptions>> layoutsAndReadings(const Item (&items)[count])
{
    // Five layouts with three readings give 15 pairs, the readings of one layout next to each
    // other. The array is taken by reference so that its length is deduced, and each pair holds a
    // copy of its item.
    std::vector<std::pair<Item, NetworkReadOptions>> pairs;
    for (const Item& item : items) {
        for (const NetworkReadOptions& reading : largerReadings) {
            pairs.emplace_back(item, reading);
        }
    }
    return pairs;
}

// A network read back and written again gives the same bytes, also when its
// files came with other white space: the reader keeps every written field.
TEST(NetworkReader, GeneratedNetworkWrittenAgainGivesTheSameBytes)
{
    RunFolder original;
    const Network generated = generatedNetwork(original);
    // `change` gets the whole text of one file and returns it with other white space, but with the
    // same fields in the same order. The lambdas capture nothing, so they convert to this plain
    // function pointer.
    struct Layout {
        const char* name;
        std::string (*change)(const std::string&);
    };
    // In the layout with tabs, three blanks in a row become one tab and each line end becomes a
    // blank, a tab and two line ends, so an empty line follows each record. The last layout cuts
    // exactly one character, the line end that closes the file.
    const Layout layouts[] = {
        {"as written", [](const std::string& s) { return s; }},
        {"CRLF line ends and a final blank line",
         [](const std::string& s) { return replaceAll(s, "\n", "\r\n") + "\r\n"; }},
        {"lone CR line ends", [](const std::string& s) { return replaceAll(s, "\n", "\r"); }},
        {"tabs, trailing blanks and blank lines",
         [](const std::string& s) { return replaceAll(replaceAll(s, "   ", "\t"), "\n", " \t\n\n"); }},
        {"no line end at the end", [](const std::string& s) { return s.substr(0, s.size() - 1); }},
    };
    for (const auto& [layout, reading] : layoutsAndReadings(layouts)) {
        RunFolder changed;
        for (const char* name : networkFileNames) {
            changed.write(name, layout.change(original.read(name)));
        }
        // Three folders are in play: `original` as generated, `changed` with the other white
        // space, and `again` with what the reader understood. The last is compared with the first,
        // not with the altered files, so any field lost or rounded on the way shows up as a
        // difference in bytes.
        const Network network = readNetworkFiles(changed.path() / "EqBerea", silentObserver(), reading);
        RunFolder again;
        writeInto(network, again.path());
        for (const char* name : networkFileNames) {
            EXPECT_EQ(again.read(name), original.read(name))
                << layout.name << ", " << readingName(reading) << ": " << name;
        }
        EXPECT_EQ(network.numPores, 400);
        EXPECT_EQ(network.pores.size(), 400u) << "no reservoir records";
        EXPECT_EQ(network.throatCount(), generated.throatCount());
        EXPECT_EQ(network.achievedCoordination, generated.achievedCoordination);
        EXPECT_EQ(network.inletPores, generated.inletPores);
        EXPECT_EQ(network.outletPores, generated.outletPores);
        for (const Pore& pore : network.pores) {
            // The coordination number is held twice, in the pore and in achievedCoordination, and
            // both must agree. Ids run from 1 while the vector starts at 0, hence the subtraction.
            ASSERT_EQ(pore.coordinationNumber, network.achievedCoordination[static_cast<std::size_t>(pore.id - 1)]);
        }
    }
}

// An observer that wants progress sees the share of the files read rise
// to 1, from the calling thread, and the network read is the same.
TEST(NetworkReader, ReportsTheShareOfTheFilesRead)
{
    RunFolder folder;
    testing::writeSmallInput(folder, 3000, 6000);
    MersenneTwister generator;
    generator.seedWithWord(5u);
    writeInto(generateNetwork({0.0005, 0.0005, 0.0005, 3000, 6000}, readPoreStatistics(folder.path(), 3000),
                              readThroatStatistics(folder.path(), 6000), generator),
              folder.path());
    // Keeps the shares in the order they arrive and tests the thread and the phase name inside
    // each call, where the thread can still be asked for. The vector has no lock, which is enough
    // as long as the calls come from the calling thread, as is tested here.
    class Recorder final : public PhaseObserver {
    public:
        void progress(const char* phase, double share) override
        {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_STREQ(phase, "reading network");
            shares.push_back(share);
        }
        bool wantsProgress() const override { return true; }
        std::vector<double> shares;
        // Set when the recorder is made, on the thread that runs the test and later calls
        // readNetworkFiles.
        std::thread::id caller = std::this_thread::get_id();
    };
    Recorder recorder;
    const Network watched = readNetworkFiles(folder.path() / "EqBerea", recorder);
    // Fatal, because front() and back() below are undefined on an empty vector.
    ASSERT_GE(recorder.shares.size(), 2u) << "node1 is read before node2's first block: a share below 1 first";
    EXPECT_GT(recorder.shares.front(), 0.0);
    for (std::size_t k = 1; k < recorder.shares.size(); ++k) {
        // Strictly greater, so a share reported twice fails too. Together with the last share
        // being 1, this means that 1 is reported once, at the end.
        EXPECT_GT(recorder.shares[k], recorder.shares[k - 1]) << "call " << k;
    }
    // Compared exactly: a sum of fractions that ends a rounding error below 1 would not pass.
    EXPECT_EQ(recorder.shares.back(), 1.0);
    RunFolder plain;
    RunFolder again;
    // The same files are read without an observer, and both networks are written out so that
    // comparing bytes covers each written field at once.
    writeInto(readNetworkFiles(folder.path() / "EqBerea"), plain.path());
    writeInto(watched, again.path());
    for (const char* name : networkFileNames) {
        EXPECT_EQ(again.read(name), plain.read(name)) << name;
    }
}

// A prefix may name a folder and any base name.
TEST(NetworkReader, PrefixHoldsTheFolderAndTheBaseName)
{
    // The last part of the prefix is the start of the file names, not a folder. The order node1,
    // node2, link1, link2 is the one in which chainFiles and the fault tables below number the
    // files.
    const auto paths = networkFilePaths("runs/sample");
    EXPECT_EQ(paths[0], std::filesystem::path("runs/sample_node1.dat"));
    EXPECT_EQ(paths[1], std::filesystem::path("runs/sample_node2.dat"));
    EXPECT_EQ(paths[2], std::filesystem::path("runs/sample_link1.dat"));
    EXPECT_EQ(paths[3], std::filesystem::path("runs/sample_link2.dat"));
}

// Three pores in a row between the reservoirs: -1 - 1 - 2 - 3 - 0.
const std::array<std::vector<std::string>, 4> chainFiles{{
    {"3 1.0e-3 1.0e-3 1.0e-3", "1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2", "2 5e-4 5e-4 5e-4 2 1 3 0 0 2 3",
     "3 9e-4 5e-4 5e-4 2 2 0 0 1 3 4"},
    {"1 1e-13 2e-5 0.03 0", "2 1e-13 2e-5 0.03 0", "3 1e-13 2e-5 0.03 0"},
    {"4", "1 -1 1 1e-5 0.03 1e-4", "2 1 2 1e-5 0.03 4e-4", "3 2 3 1e-5 0.03 4e-4", "4 3 0 1e-5 0.03 1e-4"},
    {"1 -1 1 0 2e-5 8e-5 1e-14 0", "2 1 2 2e-5 2e-5 3.6e-4 1e-14 0", "3 2 3 2e-5 2e-5 3.6e-4 1e-14 0",
     "4 3 0 2e-5 0 8e-5 1e-14 0"},
}};

// Element f of `files` goes to the name at f. A node1 record holds the id, x, y, z, the
// coordination number, the neighbours, the inlet and outlet flags and the throats: "2 5e-4 5e-4
// 5e-4 2 1 3 0 0 2 3" is pore 2 with neighbours 1 and 3, both flags 0, and throats 2 and 3.
// Neighbour k is the other end of throat k. node1 and link1 start with a header line, node2 and
// link2 do not.
void writeChain(const RunFolder& folder, const std::array<std::vector<std::string>, 4>& files)
{
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::string text;
        for (const std::string& line : files[f]) {
            text += line + "\n";
        }
        folder.write(networkFileNames[f], text);
    }
}

// Throats and pore lists are addressed from 0 but hold ids from 1: throat(1) is the throat with id
// 2, and throatsOf(2) gives the throats 3 and 4 of pore 3.
TEST(NetworkReader, ReadsTheHandWrittenChain)
{
    RunFolder folder;
    writeChain(folder, chainFiles);
    for (const NetworkReadOptions& reading : readings) {
        const Network network = readNetworkFiles(folder.path() / "EqBerea", silentObserver(), reading);
        EXPECT_EQ(network.throat(2).totalLength, 4e-4) << readingName(reading);
        EXPECT_EQ(network.pores[2].coordinationNumber, 2) << readingName(reading);
        EXPECT_EQ(network.poreLists.throatsOf(2).size(), 2u) << readingName(reading);
    }
    // A list out of throat order is kept as the file gives it.
    auto files = chainFiles;
    // Both lists of pore 2 are turned round together, so the pairs still match: neighbour 3 lies
    // across throat 3 and neighbour 1 across throat 2. Turning only one of them would make the
    // file invalid. Index 2 is the record of pore 2, as the header is at 0.
    files[0][2] = "2 5e-4 5e-4 5e-4 2 3 1 0 0 3 2";
    RunFolder unordered;
    writeChain(unordered, files);
    for (const NetworkReadOptions& reading : readings) {
        const Network network = readNetworkFiles(unordered.path() / "EqBerea", silentObserver(), reading);
        const auto neighbourIds = network.poreLists.neighboursOf(1);
        const auto throatIds = network.poreLists.throatsOf(1);
        EXPECT_EQ(std::vector<int>(neighbourIds.begin(), neighbourIds.end()), (std::vector<int>{3, 1}));
        EXPECT_EQ(std::vector<int>(throatIds.begin(), throatIds.end()), (std::vector<int>{3, 2}));
    }
    // Without the pore lists the rest is the same.
    NetworkReadOptions withoutLists;
    // Only the lists of neighbours and throats are left out. Coordination numbers, the outlet
    // pores and the throats themselves must still be filled in.
    withoutLists.poreLists = false;
    const Network lean = readNetworkFiles(folder.path() / "EqBerea", silentObserver(), withoutLists);
    EXPECT_EQ(lean.poreLists.poreCount(), 0u);
    EXPECT_EQ(lean.throat(3).pore2.id, 0);
    EXPECT_EQ(lean.achievedCoordination, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(lean.outletPores, std::vector<int>{3});
    const Network network = readNetworkFiles(folder.path() / "EqBerea");
    EXPECT_EQ(network.numPores, 3);
    EXPECT_EQ(network.lengthX, 1.0e-3);
    ASSERT_EQ(network.throatCount(), 4u);
    EXPECT_EQ(network.throat(0).pore1.id, -1);
    EXPECT_EQ(network.throat(3).pore2.id, 0);
    // The numbers come from two files: totalLength from link1, the three partial lengths from
    // link2, with 2e-5 + 3.6e-4 + 2e-5 = 4e-4. Exact comparison works because the file's text and
    // the literal here name the same double.
    EXPECT_EQ(network.throat(1).length, 3.6e-4);
    EXPECT_EQ(network.throat(1).pore2.length, 2e-5);
    EXPECT_EQ(network.throat(2).totalLength, 4e-4);
    const auto neighbourIds = network.poreLists.neighboursOf(2);
    const auto throatIds = network.poreLists.throatsOf(2);
    EXPECT_EQ(std::vector<int>(neighbourIds.begin(), neighbourIds.end()), (std::vector<int>{2, 0}));
    EXPECT_EQ(std::vector<int>(throatIds.begin(), throatIds.end()), (std::vector<int>{3, 4}));
    EXPECT_EQ(network.pores[1].radius, 2e-5);
    // Inlet and outlet pores are given as ids, not as positions in `pores`, so the last of the
    // three pores is 3.
    EXPECT_EQ(network.inletPores, std::vector<int>{1});
    EXPECT_EQ(network.outletPores, std::vector<int>{3});
}

// A node2 line of `count` fields "1".
std::string manyFields(std::size_t count)
{
    // 30000 fields of one digit with 29999 blanks between them make 59999 bytes, above the limit
    // of 49152 for a line. No field and no run of white space is long, so the length of the line
    // is the limit that is hit.
    std::string line;
    for (std::size_t k = 0; k < count; ++k) {
        line += k == 0 ? "1" : " 1";
    }
    return line;
}

// Every fault the reader finds, each one change to the chain: the file
// (0 node1, 1 node2, 2 link1, 3 link2), the line (0-based; past the end
// appends, an empty text removes it) and the message expected.
TEST(NetworkReader, EveryFaultIsOneLineNamingTheFileAndTheLine)
{
    struct Fault {
        std::size_t file;
        std::size_t line;
        std::string text;
        std::string message;
    };
    // A node1 record takes 7 numbers plus two for each throat, 13 for a coordination number of 3.
    // The messages on header counts follow from the shortest possible record: 7 numbers of one
    // digit with their separators take 14 bytes, so 94 bytes hold at most 6 records; for link1 it
    // is 6 numbers in 12 bytes, so 85 bytes hold at most 7. The byte counts belong to the chain's
    // exact text and change with any edit to it.
    const Fault faults[] = {
        // counts that disagree with the rows
        {0, 0, "4 1.0e-3 1.0e-3 1.0e-3",
         "EqBerea_node1.dat, after line 4: expected the record of pore 4 (the header gives 4 pores), found the end of "
         "the file"},
        {0, 4, "4 5e-4 5e-4 5e-4 0 0 0",
         "EqBerea_node1.dat, line 5: expected the end of the file after the 3 pores of the header, found another "
         "record"},
        {1, 2, "",
         "EqBerea_node2.dat, after line 2: expected the record of pore 3 (node1 gives 3 pores), found the end of the "
         "file"},
        {1, 3, "4 1e-13 2e-5 0.03 0",
         "EqBerea_node2.dat, line 4: expected the end of the file after the 3 pores of node1, found another record"},
        {2, 0, "5",
         "EqBerea_link1.dat, after line 5: expected the record of throat 5 (the header gives 5 throats), found the end "
         "of the file"},
        {3, 4, "5 3 0 2e-5 0 8e-5 1e-14 0",
         "EqBerea_link2.dat, line 5: expected the end of the file after the 4 throats of link1, found another record"},
        {0, 0, "3 1.0e-3 1.0e-3",
         "EqBerea_node1.dat, line 1: expected 4 numbers (pore count, box lengths x, y, z), found 3"},
        {0, 0, "3 1.0e-3 0 1.0e-3",
         "EqBerea_node1.dat, line 1: column 3 (box length y): expected a positive length, found \"0\""},
        // ids out of order
        {0, 2, "3 5e-4 5e-4 5e-4 2 1 3 0 0 2 3",
         "EqBerea_node1.dat, line 3: expected pore 2 (ids run from 1 in order), found 3"},
        {1, 0, "2 1e-13 2e-5 0.03 0", "EqBerea_node2.dat, line 1: expected pore 1 (ids run from 1 in order), found 2"},
        {2, 2, "3 1 2 1e-5 0.03 4e-4",
         "EqBerea_link1.dat, line 3: expected throat 2 (ids run from 1 in order), found 3"},
        {3, 3, "5 3 0 2e-5 0 8e-5 1e-14 0",
         "EqBerea_link2.dat, line 4: expected throat 4 (ids run from 1 in order), found 5"},
        // lists that disagree with the coordination number or the throats
        {0, 2, "2 5e-4 5e-4 5e-4 3 1 3 0 0 2 3",
         "EqBerea_node1.dat, line 3: coordination number 3 calls for 13 numbers (id, x, y, z, the count, 3 neighbours, "
         "the inlet and outlet flags, 3 throats), found 11"},
        {0, 3, "3 9e-4 5e-4 5e-4 2 2 0 0 1 2 4",
         "EqBerea_node1.dat, line 4 (pore 3): throat 1 of the pore, throat 2, joins pore 1 and pore 2, expected one "
         "end to be pore 3"},
        {0, 1, "1 1e-4 5e-4 5e-4 2 -1 3 1 0 1 2",
         "EqBerea_node1.dat, line 2 (pore 1): neighbour 2 is pore 3, expected pore 2, the other end of its throat 2"},
        {0, 1, "1 1e-4 5e-4 5e-4 2 0 2 1 0 1 2",
         "EqBerea_node1.dat, line 2 (pore 1): neighbour 1 is the outlet reservoir (0), expected the inlet reservoir "
         "(-1), "
         "the other end of its throat 1"},
        {0, 1, "1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 9",
         "EqBerea_node1.dat, line 2 (pore 1): throat 2 of the pore is 9, expected a throat id from 1 to 4"},
        {0, 1, "1 1e-4 5e-4 5e-4 -1 1 0",
         "EqBerea_node1.dat, line 2: column 5 (coordination number): expected a count of at least 0, found -1"},
        {0, 1, "1 1e-4 5e-4 5e-4 2 -1 2 2 0 1 2",
         "EqBerea_node1.dat, line 2: column 8 (inlet flag): expected 0 or 1, found 2"},
        // link2's ends differing from link1's
        {3, 2, "3 3 2 2e-5 2e-5 3.6e-4 1e-14 0",
         "EqBerea_link2.dat, line 3: throat 3 joins 3 and 2, expected the ends of EqBerea_link1.dat: 2 and 3"},
        // an end that is no pore and no reservoir
        {2, 4, "4 3 7 1e-5 0.03 1e-4",
         "EqBerea_link1.dat, line 5: column 3 (pore 2): expected a pore id from 1 to 3, -1 (inlet) or 0 (outlet), "
         "found 7"},
        {0, 1, "1 1e-4 5e-4 5e-4 2 -2 2 1 0 1 2",
         "EqBerea_node1.dat, line 2: column 6 (neighbour 1): expected a pore id from 1 to 3, -1 (inlet) or 0 (outlet), "
         "found -2"},
        // fields that are not numbers
        {1, 1, "2 1e-13 2e-5x 0.03 0",
         "EqBerea_node2.dat, line 2: column 3 (radius): expected a number, found \"2e-5x\""},
        {1, 1, "2 1e-13 nan 0.03 0", "EqBerea_node2.dat, line 2: column 3 (radius): expected a number, found \"nan\""},
        {3, 0, "1 -1 1 0 2e-5 8e-5 1e999 0",
         "EqBerea_link2.dat, line 1: column 7 (volume): expected a number within the range of a double, found "
         "\"1e999\""},
        {0, 1, "1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2.0",
         "EqBerea_node1.dat, line 2: column 11 (throat 2): expected a whole number, found \"2.0\""},
        {2, 0, "4,", "EqBerea_link1.dat, line 1: column 1 (throat count): expected a whole number, found \"4,\""},
        {2, 1, "1 -1 99999999999 1e-5 0.03 1e-4",
         "EqBerea_link1.dat, line 2: column 3 (pore 2): expected a whole number within the 32-bit range, found "
         "\"99999999999\""},
        {1, 1, "2 1e-13 2e-5 0.03",
         "EqBerea_node2.dat, line 2: expected 5 numbers (id, volume, radius, shape factor, clay volume), found 4"},
        // header counts: negative, or more records than the file can hold
        // (refused before anything is allocated for them)
        {0, 0, "-3 1.0e-3 1.0e-3 1.0e-3",
         "EqBerea_node1.dat, line 1: column 1 (pore count): expected a count of at least 0, found -3"},
        {2, 0, "-4", "EqBerea_link1.dat, line 1: column 1 (throat count): expected a count of at least 0, found -4"},
        {0, 0, "2000000000 1.0e-3 1.0e-3 1.0e-3",
         "EqBerea_node1.dat, line 1: column 1 (pore count): 2000000000 records do not fit in the 94 bytes after the "
         "header "
         "(at most 6 of 7 numbers each); expected the count of the records that follow"},
        {2, 0, "2147483647",
         "EqBerea_link1.dat, line 1: column 1 (throat count): 2147483647 records do not fit in the 85 bytes after the "
         "header "
         "(at most 7 of 6 numbers each); expected the count of the records that follow"},
        // fields, white space and lines longer than any valid one
        {1, 1, "2 1e-13 " + std::string(4097, '7') + " 0.03 0",
         "EqBerea_node2.dat, line 2: column 3: a field of more than 4096 bytes; expected a number"},
        {3, 4, std::string(4097, ' '),
         "EqBerea_link2.dat, line 5: more than 4096 bytes of white space in a row; expected at most 4096 between two "
         "numbers and after the last one"},
        {1, 1, "2 1e-13 2e-5 0.03 0" + std::string(4092, '\t') + "\r\n\r\n",
         "EqBerea_node2.dat, line 4: more than 4096 bytes of white space in a row; expected at most 4096 between two "
         "numbers and after the last one"},
        {0, 1, std::string(4096, ' ') + "1 1e-4 5e-4 5e-4 2 -1 2 1 0 1 2",
         "EqBerea_node1.dat, line 2: more than 4096 bytes of white space in a row; expected at most 4096 between two "
         "numbers and after the last one"},
        {1, 1, manyFields(30000),
         "EqBerea_node2.dat, line 2: longer than 49152 bytes, more than a record of 5 numbers can take"},
        // values that no network has
        {0, 0, "3 1.0e-3 1e101 1.0e-3",
         "EqBerea_node1.dat, line 1: column 3 (box length y): expected a positive length of at least 1e-100 and at "
         "most "
         "1e100 metres, found \"1e101\""},
        {0, 0, "3 1.0e-3 1.0e-3 9.9e-101",
         "EqBerea_node1.dat, line 1: column 4 (box length z): expected a positive length of at least 1e-100 and at "
         "most "
         "1e100 metres, found \"9.9e-101\""},
        {1, 1, "2 -1e-13 2e-5 0.03 0",
         "EqBerea_node2.dat, line 2: column 2 (volume): expected a number of at least 0, found \"-1e-13\""},
        {1, 1, "2 1e-13 -2e-5 0.03 0",
         "EqBerea_node2.dat, line 2: column 3 (radius): expected a number of at least 0, found \"-2e-5\""},
        {1, 1, "2 1e-13 2e-5 -0.03 0",
         "EqBerea_node2.dat, line 2: column 4 (shape factor): expected a positive number, found \"-0.03\""},
        {1, 1, "2 1e-13 2e-5 0 0",
         "EqBerea_node2.dat, line 2: column 4 (shape factor): expected a positive number, found \"0\""},
        {1, 1, "2 1e-13 2e-5 0.03 -1e-20",
         "EqBerea_node2.dat, line 2: column 5 (clay volume): expected a number of at least 0, found \"-1e-20\""},
        {2, 2, "2 1 2 -1e-5 0.03 4e-4",
         "EqBerea_link1.dat, line 3: column 4 (radius): expected a number of at least 0, found \"-1e-5\""},
        {2, 2, "2 1 2 1e-5 -0.03 4e-4",
         "EqBerea_link1.dat, line 3: column 5 (shape factor): expected a positive number, found \"-0.03\""},
        {2, 2, "2 1 2 1e-5 0.03 -4e-4",
         "EqBerea_link1.dat, line 3: column 6 (total length): expected a number of at least 0, found \"-4e-4\""},
        {3, 1, "2 1 2 -2e-5 2e-5 3.6e-4 1e-14 0",
         "EqBerea_link2.dat, line 2: column 4 (pore 1 length): expected a number of at least 0, found \"-2e-5\""},
        {3, 1, "2 1 2 2e-5 -2e-5 3.6e-4 1e-14 0",
         "EqBerea_link2.dat, line 2: column 5 (pore 2 length): expected a number of at least 0, found \"-2e-5\""},
        {3, 1, "2 1 2 2e-5 2e-5 -3.6e-4 1e-14 0",
         "EqBerea_link2.dat, line 2: column 6 (length): expected a number of at least 0, found \"-3.6e-4\""},
        {3, 1, "2 1 2 2e-5 2e-5 3.6e-4 -1e-14 0",
         "EqBerea_link2.dat, line 2: column 7 (volume): expected a number of at least 0, found \"-1e-14\""},
        {3, 1, "2 1 2 2e-5 2e-5 3.6e-4 1e-14 -1e-15",
         "EqBerea_link2.dat, line 2: column 8 (clay volume): expected a number of at least 0, found \"-1e-15\""},
        // each throat listed once by each pore it ends at
        {0, 2, "2 5e-4 5e-4 5e-4 3 1 3 1 0 0 2 3 2",
         "EqBerea_node1.dat, line 3 (pore 2): throat 3 of the pore, throat 2, is listed again; expected each throat "
         "once "
         "in the list of each pore it ends at"},
        {0, 3, "3 9e-4 5e-4 5e-4 1 0 0 1 4",
         "EqBerea_link1.dat, line 4: throat 3 joins pore 2 and pore 3, but pore 3 does not list it in "
         "EqBerea_node1.dat; "
         "expected each pore to list the throats that end at it"},
    };
    // A fault should be the first thing wrong with its files, or another check speaks first. For
    // the throat listed twice, pore 2 therefore gets three neighbours 1, 3, 1 to go with the
    // throats 2, 3, 2: count and ends agree, and the repetition alone is left to find.
    for (const Fault& fault : faults) {
        auto files = chainFiles;
        // A reference, so that the edit lands in this round's copy of the chain and chainFiles
        // stays unchanged for the next fault.
        auto& lines = files[fault.file];
        if (fault.line >= lines.size()) {
            lines.push_back(fault.text);
        } else if (fault.text.empty()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(fault.line));
        } else {
            lines[fault.line] = fault.text;
        }
        RunFolder folder;
        writeChain(folder, files);
        // The files are written once and read in each way. With pieces of one byte, line and
        // column must still be counted right across the cuts.
        for (const NetworkReadOptions& reading : readings) {
            try {
                readNetworkFiles(folder.path() / "EqBerea", silentObserver(), reading);
                // Reached only if nothing was thrown. It does not stop the loop, so the other
                // readings and faults are still tried.
                ADD_FAILURE() << "no error for: " << fault.message << " (" << readingName(reading) << ")";
            } catch (const RunError& error) {
                const std::string folderPart = folder.path().string() + "/";
                std::string message = error.what();
                // The folder must stand at the front of the message. The assertion is fatal
                // because substr below throws when the message is shorter than the folder part.
                ASSERT_EQ(message.substr(0, folderPart.size()), folderPart) << message;
                EXPECT_EQ(message.substr(folderPart.size()), fault.message) << readingName(reading);
            }
        }
    }
}

// The files are read side by side, but with faults in several of them the
// error is the one of the first file, as if they were read one after
// another: also when the later file's fault comes at an earlier record.
TEST(NetworkReader, WithFaultsInSeveralFilesTheFirstFileSays)
{
    // Unlike a Fault, a Change can only replace a line that the chain has; nothing is appended or
    // removed here.
    struct Change {
        std::size_t file;
        std::size_t line;
        std::string text;
    };
    struct Case {
        std::vector<Change> changes;
        std::string message;
    };
    // The fault of node1 is in its last record, those of node2 and link2 are in their first. A
    // reader that reports whichever fault it meets first would therefore name the wrong file in
    // the first case.
    const Change node1Flag{0, 3, "3 9e-4 5e-4 5e-4 2 2 0 2 0 3 4"};
    const Change node2Radius{1, 0, "1 1e-13 nan 0.03 0"};
    const Change link1Radius{2, 4, "4 3 0 -1e-5 0.03 1e-4"};
    // The record is well formed by itself and is wrong only against link1, where throat 1 joins -1
    // and 1. It comes last in each case, so its own message is never the one expected.
    const Change link2Ends{3, 0, "1 -1 2 0 2e-5 8e-5 1e-14 0"};
    const std::string node1Message = "EqBerea_node1.dat, line 4: column 8 (inlet flag): expected 0 or 1, found 2";
    const std::string node2Message = "EqBerea_node2.dat, line 1: column 3 (radius): expected a number, found \"nan\"";
    const std::string link1Message
        = "EqBerea_link1.dat, line 5: column 4 (radius): expected a number of at least 0, found \"-1e-5\"";
    // Leaving out the first faults one after another moves the expected message on to the next
    // file. The last case has a sound link1 between two faulty files.
    const Case cases[] = {
        {{node1Flag, node2Radius, link1Radius, link2Ends}, node1Message},
        {{node2Radius, link1Radius, link2Ends}, node2Message},
        {{link1Radius, link2Ends}, link1Message},
        {{node2Radius, link2Ends}, node2Message},
    };
    for (const Case& c : cases) {
        auto files = chainFiles;
        for (const Change& change : c.changes) {
            files[change.file][change.line] = change.text;
        }
        RunFolder folder;
        writeChain(folder, files);
        for (const NetworkReadOptions& reading : readings) {
            try {
                readNetworkFiles(folder.path() / "EqBerea", silentObserver(), reading);
                ADD_FAILURE() << "no error for: " << c.message << " (" << readingName(reading) << ")";
            } catch (const RunError& error) {
                const std::string message = error.what();
                // Compares the end of the message, so the folder in front does not matter. Without
                // the minimum, a message shorter than the expected one would make the subtraction
                // wrap round and substr throw.
                EXPECT_EQ(message.substr(message.size() - std::min(message.size(), c.message.size())), c.message)
                    << readingName(reading);
            }
        }
    }
}

// The edges of the value checks are read: a box of 1e-100 and 1e100 m,
// radii, lengths and volumes of 0.
TEST(NetworkReader, ValuesAtTheLimitsAreRead)
{
    // The counterpart to the faults 9.9e-101 and 1e101 above, which lie just outside the same
    // limits. The limits themselves must be accepted.
    auto files = chainFiles;
    files[0][0] = "3 1e-100 1e100 1.0e-3";
    // The shape factor stays at 0.03 here and in link1, since it has to be positive and 0 would be
    // refused.
    files[1][1] = "2 0 0 0.03 0";
    files[2][2] = "2 1 2 0 0.03 0";
    // Throat 2 is at index 1 here but at index 2 in link1, which has a header line. Both records
    // must describe the same throat with the ends 1 and 2.
    files[3][1] = "2 1 2 0 0 0 0 0";
    RunFolder folder;
    writeChain(folder, files);
    const Network network = readNetworkFiles(folder.path() / "EqBerea");
    EXPECT_EQ(network.lengthX, 1e-100);
    EXPECT_EQ(network.lengthY, 1e100);
    EXPECT_EQ(network.pores[1].volume, 0.0);
    EXPECT_EQ(network.throat(1).radius, 0.0);
    EXPECT_EQ(network.throat(1).pore1.length, 0.0);
}

// A FIFO, a device or a folder in place of a network file is refused
// before anything is read (a FIFO would wait for a writer, /dev/zero never
// ends), also when the other files are fine.
TEST(NetworkReader, SpecialFilesAreRefusedWithoutBeingRead)
{
    // `make` puts the special file at the path it is given, and `message` starts with the file's
    // name, so that the folder can be put in front of it.
    struct Special {
        const char* file;
        std::function<void(const std::filesystem::path&)> make;
        const char* message;
    };
    const Special cases[] = {
        {"EqBerea_node2.dat", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "EqBerea_node2.dat: this is a FIFO (named pipe); expected a regular file of text"},
        {"EqBerea_link1.dat", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "EqBerea_link1.dat: this is a symbolic link to a character device; expected a regular file of text"},
        {"EqBerea_link2.dat", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "EqBerea_link2.dat: this is a folder; expected a regular file of text"},
    };
    for (const Special& special : cases) {
        RunFolder folder;
        writeChain(folder, chainFiles);
        // The path has to be free first: mkfifo and the creation of a link or a folder do not
        // replace an existing file.
        std::filesystem::remove(folder.path() / special.file);
        special.make(folder.path() / special.file);
        try {
            readNetworkFiles(folder.path() / "EqBerea");
            ADD_FAILURE() << "no error for " << special.message;
        } catch (const FileError& error) {
            // The slash operator puts the folder and a separator before the whole message.
            // string() gives the text as it is, whereas streaming a path would add quotes.
            EXPECT_EQ(std::string(error.what()), (folder.path() / special.message).string());
        }
    }
}

// Names are shown with their control characters escaped, so that the error
// stays one line.
TEST(NetworkReader, ControlCharactersOfNamesAreEscaped)
{
    RunFolder folder;
    // The name holds a line feed and an escape character. The folder exists but is empty, so the
    // error is about node1, the first of the four files. The hex escape has to end its literal, as
    // it would take in any hex digits that follow.
    std::filesystem::create_directory(folder.path() / "a\nb\x1b");
    try {
        readNetworkFiles(folder.path() / "a\nb\x1b" / "EqBerea");
        ADD_FAILURE() << "no error for a missing network";
    } catch (const FileError& error) {
        // The expected text has doubled backslashes: the line feed must appear as the four
        // characters \x0A, followed by the plain b of the name, and the byte 0x1b as \x1B with
        // capital digits.
        EXPECT_EQ(std::string(error.what()),
                  folder.path().string()
                      + "/a\\x0Ab\\x1B/EqBerea_node1.dat: cannot be read (No such file or directory)");
    }
}

// A missing file is reported by its name and the system's reason, even if it is the last of the
// four and the others are fine. A file with nothing but white space is reported by what was
// expected in it.
TEST(NetworkReader, MissingOrEmptyFilesAreNamed)
{
    RunFolder folder;
    writeChain(folder, chainFiles);
    std::filesystem::remove(folder.path() / "EqBerea_link2.dat");
    const std::string prefix = (folder.path() / "EqBerea").string();
    try {
        readNetworkFiles(prefix);
        ADD_FAILURE() << "no error for a missing link2";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()), prefix + "_link2.dat: cannot be read (No such file or directory)");
    }
    // Restores link2, so that node1 is the only file at fault in the second half.
    writeChain(folder, chainFiles);
    folder.write("EqBerea_node1.dat", " \r\n");
    try {
        readNetworkFiles(prefix);
        ADD_FAILURE() << "no error for an empty node1";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()),
                  prefix
                      + "_node1.dat, after line 1: expected the header line (pore count, "
                        "box lengths x, y, z), found the end of the file");
    }
}

} // namespace
} // namespace eqnet

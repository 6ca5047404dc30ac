#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"
#include "TextLines.h"

namespace eqnet {
namespace {

using testing::linesOf;
using testing::networkFileNames;
using testing::runEqnet;
using testing::RunFolder;
// `poreCount` pores and twice as many throats in a cube of `side` metres
// (by default 400 in 0.5 mm), Berea-like sizes, volumes in exponent notation
// so that none reads as 0.
void writeInput(const RunFolder& folder, int poreCount = 400, double side = 0.0005)
{
    std::ostringstream parameters;
    parameters << "Network dimensions X Y Z\n"
               << side << ' ' << side << ' ' << side << "\nPores Throats\n"
               << poreCount << ' ' << 2 * poreCount << '\n';
    folder.write("default.dat", parameters.str());
    std::ostringstream pores;
    pores.precision(6);
    for (int i = 0; i < poreCount; ++i) {
        const double radius = 3e-6 + 1e-6 * ((i * 13) % 29);
        pores << 1 + (i * 7) % 6 << ' ' << std::scientific << 4.0 * radius * radius * radius << ' ' << radius
              << " 0.03 " << 2e-5 + radius << '\n';
    }
    folder.write("PoreData.txt", pores.str());
    std::ostringstream throats;
    throats.precision(6);
    for (int k = 0; k < 2 * poreCount; ++k) {
        const double radius = 1e-6 + 5e-7 * ((k * 17) % 23);
        throats << std::scientific << radius << " 0.031 " << 1e-4 + radius << ' ' << 2e-5 + radius << ' '
                << 3e-5 * radius * radius << '\n';
    }
    folder.write("throatData.txt", throats.str());
}

// A "throatEnds.txt" for the throat rows (by default 800): every 40th row a boundary
// throat (inlet and outlet in turn), the others between pores of the sizes
// of the pore rows, 60 to 140 µm apart.
std::string throatPlaces(int throatCount = 800)
{
    std::ostringstream places;
    places.precision(6);
    for (int k = 0; k < throatCount; ++k) {
        const int side = k % 40 == 0 ? (k % 80 == 0 ? -1 : 1) : 0;
        const double radius1 = 3e-6 + 1e-6 * ((k * 13) % 29);
        const double radius2 = side != 0 ? 0.0 : 3e-6 + 1e-6 * ((k * 7) % 29);
        places << side << ' ' << std::scientific << radius1 << ' ' << radius2 << ' ' << 6e-5 + 1e-7 * ((k * 11) % 800)
               << ' ' << 2e-5 + radius1 << ' ' << 2e-5 + radius2 << '\n';
    }
    return places.str();
}

// The four network files of a run in a fresh folder with that input (and
// that "throatEnds.txt", if any).
std::vector<std::string> networkOf(const std::vector<std::string>& arguments, const std::string& places = "",
                                   int poreCount = 400, double side = 0.0005)
{
    RunFolder folder;
    writeInput(folder, poreCount, side);
    if (!places.empty()) {
        folder.write("throatEnds.txt", places);
    }
    const auto result = runEqnet(arguments, folder.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    std::vector<std::string> files;
    for (const char* name : networkFileNames) {
        files.push_back(folder.read(name));
    }
    return files;
}

TEST(RepresentativeRun, TheSameFilesOnOneTwoAndEightThreads)
{
    // A box wide enough for rounds of many turns at once (about a hundred
    // search balls of twice the radius), so that the turns of a round are
    // taken on all the threads given.
    const int poreCount = 20000;
    const double side = 0.0018;
    const std::string places = throatPlaces(2 * poreCount);
    const auto single = networkOf({"--representative", "--seed", "4", "--threads", "1"}, places, poreCount, side);
    ASSERT_GT(single[3].size(), 100000u); // link2 holds a line per throat
    for (const char* threads : {"2", "8"}) {
        EXPECT_TRUE(networkOf({"--representative", "--seed", "4", "--threads", threads}, places, poreCount, side)
                    == single)
            << threads << " threads";
    }
}

TEST(RepresentativeRun, ReproducibleWithASeedAndWithoutClay)
{
    const auto first = networkOf({"--representative", "--seed", "5"});
    EXPECT_TRUE(networkOf({"--seed", "5", "--representative"}) == first);
    EXPECT_TRUE(networkOf({"--representative", "--seed", "6"}) != first);
    EXPECT_TRUE(networkOf({"--seed", "5"}) != first);
    // The last column of node2 and of link2 is the clay volume.
    for (const std::size_t file : {1u, 3u}) {
        for (const std::string& line : linesOf(first[file])) {
            EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), "0.0000e+000") << line;
        }
    }
}

TEST(RepresentativeRun, EveryChoiceAloneChangesTheNetwork)
{
    const auto defaultRun = networkOf({"--seed", "5"});
    for (const char* option :
         {"--fixed-search-radius", "--full-table-ranks", "--random-fitting-rows", "--boundary-from-data",
          "--lengths-from-distance", "--reach-coordination", "--sizes-by-spacing"}) {
        EXPECT_TRUE(networkOf({"--seed", "5", option}) != defaultRun) << option;
    }
    const auto clay = networkOf({"--seed", "5", "--clay-fraction", "0.5"});
    // Only the clay columns differ: node1 and link1 are the default run's.
    EXPECT_TRUE(clay[0] == defaultRun[0]);
    EXPECT_TRUE(clay[2] == defaultRun[2]);
    EXPECT_TRUE(clay[1] != defaultRun[1]);
    EXPECT_TRUE(clay[3] != defaultRun[3]);
}

TEST(RepresentativeRun, ThePlacesFileIsReadOnlyByTheChoicesThatUseIt)
{
    // The default run never opens it: a file of garbage changes nothing.
    const auto plain = networkOf({"--seed", "5"});
    EXPECT_TRUE(networkOf({"--seed", "5"}, "not a number\n") == plain);
    // Without the file, the choices that read it change nothing.
    const auto withoutPlaces = networkOf({"--seed", "5", "--representative"});
    EXPECT_TRUE(networkOf({"--seed", "5", "--fixed-search-radius", "--random-fitting-rows", "--boundary-from-data",
                           "--clay-fraction", "0", "--lengths-from-distance", "--reach-coordination"})
                == withoutPlaces);
    // With it, the representative run is another one, the same for a seed,
    // and each choice that reads it changes the network.
    const auto withPlaces = networkOf({"--seed", "5", "--representative"}, throatPlaces());
    EXPECT_TRUE(withPlaces != withoutPlaces);
    EXPECT_TRUE(networkOf({"--representative", "--seed", "5"}, throatPlaces()) == withPlaces);
    const auto drawn = networkOf({"--seed", "5", "--reach-coordination"}, throatPlaces());
    EXPECT_TRUE(networkOf({"--seed", "5", "--reach-coordination", "--partners-from-ends"}, throatPlaces()) != drawn);
    for (const char* option : {"--rows-from-ends", "--lengths-from-ends", "--boundary-from-ends"}) {
        EXPECT_TRUE(networkOf({"--seed", "5", "--reach-coordination", option}, throatPlaces()) != drawn) << option;
    }
}

TEST(RepresentativeRun, ABadPlacesFileIsOneLineNamingIt)
{
    RunFolder folder;
    writeInput(folder);
    std::string places = throatPlaces();
    places[places.find('\n') + 1] = '5'; // row 2's side
    folder.write("throatEnds.txt", places);
    const auto result = runEqnet({"--seed", "5", "--representative"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    const auto lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("throatEnds.txt, row 2, column 1 (side)"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "EqBerea_node1.dat"));
}

} // namespace
} // namespace eqnet

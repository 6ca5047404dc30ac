#include <gtest/gtest.h>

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
using testing::RunFolder;
using testing::runEqnet;
// 400 pores and 800 throats in a box of 0.5 mm, Berea-like sizes, volumes
// in exponent notation so that none reads as 0.
void writeInput(const RunFolder& folder)
{
    folder.write("default.dat", "Network dimensions X Y Z\n0.0005 0.0005 0.0005\nPores Throats\n400 800\n");
    std::ostringstream pores;
    pores.precision(6);
    for (int i = 0; i < 400; ++i) {
        const double radius = 3e-6 + 1e-6 * ((i * 13) % 29);
        pores << 1 + (i * 7) % 6 << ' ' << std::scientific << 4.0 * radius * radius * radius << ' ' << radius
              << " 0.03 " << 2e-5 + radius << '\n';
    }
    folder.write("PoreData.txt", pores.str());
    std::ostringstream throats;
    throats.precision(6);
    for (int k = 0; k < 800; ++k) {
        const double radius = 1e-6 + 5e-7 * ((k * 17) % 23);
        throats << std::scientific << radius << " 0.031 " << 1e-4 + radius << ' ' << 2e-5 + radius << ' '
                << 3e-5 * radius * radius << '\n';
    }
    folder.write("throatData.txt", throats.str());
}

// The four network files of a run in a fresh folder with that input.
std::vector<std::string> networkOf(const std::vector<std::string>& arguments)
{
    RunFolder folder;
    writeInput(folder);
    const auto result = runEqnet(arguments, folder.path());
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    std::vector<std::string> files;
    for (const char* name : networkFileNames) {
        files.push_back(folder.read(name));
    }
    return files;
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
    for (const char* option : {"--fixed-search-radius", "--full-table-ranks", "--random-fitting-rows",
                               "--boundary-from-data", "--lengths-from-distance", "--reach-coordination"}) {
        EXPECT_TRUE(networkOf({"--seed", "5", option}) != defaultRun) << option;
    }
    const auto clay = networkOf({"--seed", "5", "--clay-fraction", "0.5"});
    // Only the clay columns differ: node1 and link1 are the default run's.
    EXPECT_TRUE(clay[0] == defaultRun[0]);
    EXPECT_TRUE(clay[2] == defaultRun[2]);
    EXPECT_TRUE(clay[1] != defaultRun[1]);
    EXPECT_TRUE(clay[3] != defaultRun[3]);
}

} // namespace
} // namespace eqnet

/*
 * Checks that eqnet's output can serve as its input again. A generated network is turned into
 * statistics folders by the statistics command, one is compared with what the library computes
 * from the same network files, and both are then used as the input of a new run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunFolder.h"
#include "SmallInput.h"
#include "format/NetworkReader.h"
#include "input/StatisticsFolder.h"
#include "network/SampleStatistics.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;
using testing::RunResult;

// A network eqnet made, its statistics, and eqnet run again on them: as
// they are, and resampled to twice the pores.
TEST(StatisticsRoundTrip, StatisticsOfAGeneratedNetworkFeedEqnetAgain)
{
    RunFolder folder;
    testing::writeSmallInput(folder, 400, 900);
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    // Both folders exist before the statistics command is told to write into them.
    std::filesystem::create_directory(folder.path() / "same");
    std::filesystem::create_directory(folder.path() / "twice");

    const RunResult same = runEqnet({"statistics", "EqBerea", "--out", "same"}, folder.path());
    ASSERT_EQ(same.exitStatus, 0) << same.out;
    const Network network = readNetworkFiles(folder.path() / "EqBerea");
    const Statistics written = readStatisticsFolder(folder.path() / "same");
    // Computed in this process from the files read back. The comparisons below are exact, so
    // writing the statistics as text and reading them again must not change a value.
    const Statistics expected = sampleStatistics(network);
    // Asserted before the loop, which uses one index for all three pore lists.
    ASSERT_EQ(written.pores.size(), 400u);
    ASSERT_EQ(written.throats.size(), network.throatCount());
    EXPECT_EQ(written.lengthX, network.lengthX);
    for (std::size_t k = 0; k < written.pores.size(); ++k) {
        EXPECT_EQ(written.pores[k].coordinationNumber, network.pores[k].coordinationNumber) << "pore " << k + 1;
        EXPECT_EQ(written.pores[k].volume, expected.pores[k].volume) << "pore " << k + 1;
        EXPECT_EQ(written.pores[k].length, expected.pores[k].length) << "pore " << k + 1;
    }

    const RunResult twice
        = runEqnet({"statistics", "EqBerea", "--pores", "800", "--seed", "2", "--out", "twice"}, folder.path());
    ASSERT_EQ(twice.exitStatus, 0) << twice.out;

    // Each folder is the working folder of its run, so the statistics in it are the input, and the
    // new network files land beside them.
    for (const char* sub : {"same", "twice"}) {
        const RunResult again = runEqnet({"--seed", "3"}, folder.path() / sub);
        EXPECT_EQ(again.exitStatus, 0) << sub << ": " << again.out;
        for (const char* name : testing::networkFileNames) {
            EXPECT_TRUE(std::filesystem::exists(folder.path() / sub / name)) << sub << "/" << name;
        }
    }
}

} // namespace
} // namespace eqnet

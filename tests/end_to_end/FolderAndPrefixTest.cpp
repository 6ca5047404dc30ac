#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFolder.h"
#include "FileBytes.h"
#include "SmallInput.h"

namespace eqnet {
namespace {

using testing::RunFolder;
using testing::runEqnet;

// --dir and --prefix change where the files go and what they are called,
// not what they hold.
TEST(FolderAndPrefix, SameBytesUnderAnotherNameInAnotherFolder)
{
    RunFolder plain;
    RunFolder elsewhere;
    testing::writeSmallInput(plain, 300, 600);
    const std::filesystem::path sample = elsewhere.path() / "sample";
    std::filesystem::create_directory(sample);
    for (const char* input : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        std::filesystem::copy_file(plain.path() / input, sample / input);
    }

    ASSERT_EQ(runEqnet({"--seed", "3", "--vtk"}, plain.path()).exitStatus, 0);
    const auto moved = runEqnet({"--seed", "3", "--vtk", "--dir", "sample", "--prefix", "Sandstone"}, elsewhere.path());
    ASSERT_EQ(moved.exitStatus, 0) << moved.out << moved.err;

    EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"sample"}) << "nothing is written outside --dir";
    const std::vector<std::pair<std::string, std::string>> renamed = {
        {"EqBerea_node1.dat", "Sandstone_node1.dat"}, {"EqBerea_node2.dat", "Sandstone_node2.dat"},
        {"EqBerea_link1.dat", "Sandstone_link1.dat"}, {"EqBerea_link2.dat", "Sandstone_link2.dat"},
        {"EqBerea.vtp", "Sandstone.vtp"}};
    for (const auto& [before, after] : renamed) {
        EXPECT_EQ(plain.read(before), testing::readFileBytes(sample / after)) << after;
        EXPECT_FALSE(std::filesystem::exists(sample / before)) << before;
    }
}

TEST(FolderAndPrefix, AMissingFolderIsOneLineAndExitOne)
{
    RunFolder folder;
    const auto result = runEqnet({"--dir", "absent"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "eqnet: --dir \"absent\": no such folder; expected an existing folder\n");
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
} // namespace eqnet

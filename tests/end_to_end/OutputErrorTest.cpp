/*
 * Makes the output step fail, once through a folder without write permission and once through a
 * limit on file size, and checks that the network of an earlier run survives. The first run uses
 * seed 1 and the failing one seed 2, because with equal seeds an overwritten file could look
 * untouched. Contents and folder listing are taken between the two runs and compared at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "SmallInput.h"

namespace eqnet {
namespace {

using testing::ChildLimits;
using testing::networkFileNames;
using testing::RunFolder;
using testing::runEqnet;
using testing::writeSmallInput;

// The contents of the four network files.
std::vector<std::string> snapshot(const RunFolder& folder)
{
    // The files stand in the order of networkFileNames, so two snapshots can be compared position
    // by position.
    std::vector<std::string> files;
    for (const char* name : networkFileNames) {
        files.push_back(folder.read(name));
    }
    return files;
}

const std::string tail = "\nWriting network data to output files.\n";

TEST(OutputErrors, UnwritableFolderKeepsThePreviousNetwork)
{
    RunFolder folder;
    writeSmallInput(folder, 150, 300);
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    const auto before = snapshot(folder);
    const auto entries = folder.entries();
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0555));

    ChildLimits limits;
    // Permission bits do not hold back a privileged user, so without this a test run as root would
    // see the write succeed.
    limits.unprivileged = true;
    const auto result = runEqnet({"--seed", "2"}, folder.path(), limits);
    // Restored before the first check, because a failing ASSERT leaves the test at once and would
    // leave the folder locked.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    EXPECT_EQ(result.exitStatus, 1);
    const std::string expectedEnd = tail + "opening pore 1 output file failed\n";
    // With a shorter output the subtraction below would wrap around and substr would throw.
    ASSERT_GE(result.out.size(), expectedEnd.size());
    EXPECT_EQ(result.out.substr(result.out.size() - expectedEnd.size()), expectedEnd);
    EXPECT_EQ(result.err, "EqBerea_node1.dat in " + std::filesystem::canonical(folder.path()).string()
                              + ": Permission denied\n");
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(folder.entries(), entries);
}

TEST(OutputErrors, FailedWriteKeepsThePreviousNetworkAndLeavesNoTemporary)
{
    RunFolder folder;
    writeSmallInput(folder, 400, 900);
    ASSERT_EQ(runEqnet({"--seed", "1"}, folder.path()).exitStatus, 0);
    const auto before = snapshot(folder);
    const auto entries = folder.entries();

    // The node files fit, the link files do not.
    const auto linkSize = std::filesystem::file_size(folder.path() / "EqBerea_link2.dat");
    ChildLimits limits;
    limits.fileSizeLimit = linkSize / 2;
    const auto result = runEqnet({"--seed", "2"}, folder.path(), limits);
    EXPECT_EQ(result.exitStatus, 1);
    // The name is cut after EqBerea_, so the test does not depend on which file reaches the limit
    // first.
    const auto at = result.out.rfind(tail + "writing network data to output files failed (writing EqBerea_");
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("File too large)\n", at), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("succesfully"), std::string::npos);
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(folder.entries(), entries);
}

} // namespace
} // namespace eqnet

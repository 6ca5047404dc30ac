/*
 * Checks how a path is turned into the prefix of a network's four files. networksInFolder finds
 * the names that have a full set of files, and networkPrefixOf accepts a folder, one of the four
 * files or a plain prefix. A folder with exactly one network stands for that network; with none or
 * several, a RunError says so.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFolder.h"
#include "base/RunError.h"
#include "format/NetworkPrefix.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// The files are empty, so a network has to be found by its file names without a look at the
// content.
void writeNetworkNames(const RunFolder& folder, const std::string& name)
{
    for (const char* suffix : {"_node1.dat", "_node2.dat", "_link1.dat", "_link2.dat"}) {
        folder.write(name + suffix, "");
    }
}

TEST(NetworkPrefix, AFolderWithOneNetworkOrOneOfItsFilesMeansThatNetwork)
{
    RunFolder folder;
    writeNetworkNames(folder, "Rock");
    // Incomplete sets and look-alikes are no networks.
    folder.write("Half_node1.dat", "");
    // Half has two of the four files. If it counted, the folder would hold two networks and the
    // prefix lookup below would throw.
    folder.write("Half_node2.dat", "");
    std::filesystem::create_directory(folder.path() / "Dir_node1.dat");
    const auto& base = folder.path();
    EXPECT_EQ(networksInFolder(base), std::vector<std::string>{"Rock"});
    EXPECT_EQ(networkPrefixOf(base), base / "Rock");
    for (const char* file : {"Rock_node1.dat", "Rock_node2.dat", "Rock_link1.dat", "Rock_link2.dat"}) {
        EXPECT_EQ(networkPrefixOf(base / file), base / "Rock") << file;
    }
    // A name that is no file stays the prefix, as before.
    EXPECT_EQ(networkPrefixOf(base / "Other_node1.dat"), base / "Other_node1.dat");
    EXPECT_EQ(networkPrefixOf(base / "Rock"), base / "Rock");
}

TEST(NetworkPrefix, AFolderWithNoneOrSeveralIsAnErrorThatNamesThem)
{
    RunFolder folder;
    try {
        networkPrefixOf(folder.path());
        FAIL() << "an empty folder was taken";
    } catch (const RunError& error) {
        EXPECT_NE(std::string(error.what()).find("is a folder with no network"), std::string::npos) << error.what();
    }
    // B is written before A, yet A is expected first in the list and in the message: the order is
    // by name, not by creation.
    writeNetworkNames(folder, "B");
    writeNetworkNames(folder, "A");
    EXPECT_EQ(networksInFolder(folder.path()), (std::vector<std::string>{"A", "B"}));
    try {
        networkPrefixOf(folder.path());
        FAIL() << "a folder with two networks was taken";
    } catch (const RunError& error) {
        EXPECT_NE(std::string(error.what()).find("is a folder with 2 networks (A, B)"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace eqnet

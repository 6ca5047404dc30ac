/*
 * Checks where eqnet reads and writes when --dir, --prefix and --out are given, mostly by
 * comparing the network files with those of a reference run on the same input and seed. Since seed
 * and input agree, a difference in the bytes can only come from the option under test. Folder
 * listings are compared too, which catches stray files that a comparison of contents would pass
 * over. A folder that does not exist must give exit status 1 and a single line on standard error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "RunFolder.h"
#include "SmallInput.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;

// --dir and --prefix change where the files go and what they are called,
// not what they hold.
TEST(FolderAndPrefix, SameBytesUnderAnotherNameInAnotherFolder)
{
    RunFolder plain;
    RunFolder elsewhere;
    testing::writeSmallInput(plain, 300, 600);
    const std::filesystem::path sample = elsewhere.path() / "sample";
    std::filesystem::create_directory(sample);
    // The inputs are copied, not written a second time, so both runs start from the same bytes.
    for (const char* input : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        std::filesystem::copy_file(plain.path() / input, sample / input);
    }

    // This run leaves the EqBerea files that serve as the reference below; without it the
    // comparisons would mean nothing, hence the ASSERT.
    ASSERT_EQ(runEqnet({"--seed", "3", "--vtk"}, plain.path()).exitStatus, 0);
    const auto moved = runEqnet({"--seed", "3", "--vtk", "--dir", "sample", "--prefix", "Sandstone"}, elsewhere.path());
    ASSERT_EQ(moved.exitStatus, 0) << moved.out << moved.err;

    // The child works in elsewhere, not in sample, so a file written relative to the working
    // folder would show up in this list.
    EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"sample"}) << "nothing is written outside --dir";
    const std::vector<std::pair<std::string, std::string>> renamed = {{"EqBerea_node1.dat", "Sandstone_node1.dat"},
                                                                      {"EqBerea_node2.dat", "Sandstone_node2.dat"},
                                                                      {"EqBerea_link1.dat", "Sandstone_link1.dat"},
                                                                      {"EqBerea_link2.dat", "Sandstone_link2.dat"},
                                                                      {"EqBerea.vtp", "Sandstone.vtp"}};
    for (const auto& [before, after] : renamed) {
        EXPECT_EQ(plain.read(before), testing::readFileBytes(sample / after)) << after;
        // A run that wrote its files under both names would still pass the byte comparison; this
        // line catches it.
        EXPECT_FALSE(std::filesystem::exists(sample / before)) << before;
    }
}

TEST(FolderAndPrefix, AMissingFolderIsOneLineAndExitOne)
{
    RunFolder folder;
    const auto result = runEqnet({"--dir", "absent"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "eqnet: --dir \"absent\": no such folder; expected an existing folder\n");
    // An empty folder also shows that the run did not create the folder it was asked for.
    EXPECT_TRUE(folder.entries().empty());
}

// --out writes the network (and the VTK file) into another folder, the
// inputs read from --dir; the transcript and the files are those of a run
// in the inputs' folder.
TEST(FolderAndPrefix, OutWritesTheNetworkIntoAnotherFolder)
{
    RunFolder plain;
    RunFolder inputs;
    RunFolder out;
    testing::writeSmallInput(plain, 300, 600);
    testing::writeSmallInput(inputs, 300, 600);
    const auto inPlace = runEqnet({"--seed", "3", "--vtk"}, plain.path());
    ASSERT_EQ(inPlace.exitStatus, 0) << inPlace.out;

    const auto moved = runEqnet({"--seed", "3", "--vtk", "--out", out.path().string()}, inputs.path());
    ASSERT_EQ(moved.exitStatus, 0) << moved.out << moved.err;
    EXPECT_EQ(moved.out, inPlace.out);
    EXPECT_EQ(moved.err, "");
    EXPECT_EQ(inputs.entries(), (std::vector<std::string>{"PoreData.txt", "default.dat", "throatData.txt"}));
    EXPECT_EQ(out.entries(),
              (std::vector<std::string>{"EqBerea.vtp", "EqBerea_link1.dat", "EqBerea_link2.dat", "EqBerea_node1.dat",
                                        "EqBerea_node2.dat"}));
    for (const std::string& name : out.entries()) {
        EXPECT_EQ(out.read(name), plain.read(name)) << name;
    }

    // The inputs are complete here, so the --out folder is the only thing that can stop the run.
    const auto absent = runEqnet({"--out", "absent"}, inputs.path());
    EXPECT_EQ(absent.exitStatus, 1);
    EXPECT_EQ(absent.err, "eqnet: --out \"absent\": no such folder; expected an existing folder\n");

    // The argument holds a real escape byte, while the message must show it as the four characters
    // \x1B, so that a folder name cannot change the colours of the terminal.
    const auto escaped = runEqnet({"--out", "no\x1b[31mdir"}, inputs.path());
    EXPECT_EQ(escaped.exitStatus, 1);
    EXPECT_EQ(escaped.err, "eqnet: --out \"no\\x1B[31mdir\": no such folder; expected an existing folder\n");
}

// Runs with different prefixes in one folder lock different sets: started
// together, every one of them writes its network.
TEST(FolderAndPrefix, RunsWithDifferentPrefixesShareAFolder)
{
    constexpr int runs = 3;
    RunFolder alone;
    testing::writeSmallInput(alone, 3000, 6000);
    std::vector<std::vector<std::string>> argumentLists;
    for (int seed = 1; seed <= runs; ++seed) {
        argumentLists.push_back({"--seed", std::to_string(seed), "--prefix", "S" + std::to_string(seed)});
        // Run one after another, the seeds leave their S1, S2 and S3 files side by side in one
        // folder, the reference for both names and contents.
        ASSERT_EQ(runEqnet(argumentLists.back(), alone.path()).exitStatus, 0);
    }
    // Whether the runs overlap depends on timing, so one round could pass by luck.
    for (int round = 0; round < 3; ++round) {
        RunFolder folder;
        testing::writeSmallInput(folder, 3000, 6000);
        // The round brackets matter: they make three zeros, one exit status for each run, where
        // braces would make the two elements 3 and 0.
        EXPECT_EQ(testing::runEqnetTogether(folder.path(), argumentLists), std::vector<int>(runs, 0))
            << "round " << round;
        EXPECT_EQ(folder.entries(), alone.entries()) << "round " << round;
        for (const std::string& name : alone.entries()) {
            EXPECT_EQ(folder.read(name), alone.read(name)) << "round " << round << ": " << name;
        }
    }
}

} // namespace
} // namespace eqnet

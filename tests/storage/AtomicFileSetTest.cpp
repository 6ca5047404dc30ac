#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RunFolder.h"
#include "storage/AtomicFileSet.h"
#include "storage/OperationTrace.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// The names in the folder that are not in `known`.
std::vector<std::string> newEntries(const RunFolder& folder, const std::vector<std::string>& known)
{
    std::vector<std::string> added;
    for (const std::string& name : folder.entries()) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            added.push_back(name);
        }
    }
    return added;
}

TEST(AtomicFileSet, TakesTheNextTemporaryNameWhenOneIsInUse)
{
    RunFolder folder;
    const std::filesystem::path target = folder.path() / "out.dat";
    std::string firstName;
    {
        AtomicFileSet probe;
        ASSERT_TRUE(probe.open(target)) << probe.lastError();
        const std::vector<std::string> temporaries = newEntries(folder, {});
        ASSERT_EQ(temporaries.size(), 1u);
        firstName = temporaries[0];
    }
    // Another file under the name this process would take first.
    folder.write(firstName, "not ours\n");

    AtomicFileSet files;
    ASSERT_TRUE(files.open(target)) << files.lastError();
    // More than one buffer, so part of the file reaches the temporary before close.
    const std::string line(1000, 'x');
    std::string expected;
    while (expected.size() < AtomicFileSet::bufferSize * 3 / 2) {
        files.text() += line;
        expected += line;
        ASSERT_TRUE(files.written()) << files.lastError();
    }
    ASSERT_TRUE(files.commit()) << files.lastError();

    EXPECT_EQ(folder.read("out.dat"), expected);
    EXPECT_EQ(folder.read(firstName), "not ours\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{firstName, "out.dat"}));
}

TEST(AtomicFileSet, RemovesItsTemporariesWhenNotCommitted)
{
    RunFolder folder;
    folder.write("a.dat", "previous a\n");
    const std::vector<std::string> before = folder.entries();
    {
        AtomicFileSet files;
        ASSERT_TRUE(files.open(folder.path() / "a.dat"));
        files.text() += "new a\n";
        ASSERT_TRUE(files.open(folder.path() / "b.dat")); // closes a's temporary
        files.text() += "new b\n";
        ASSERT_EQ(newEntries(folder, before).size(), 2u) << "a temporary for each file";
    }
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(folder.read("a.dat"), "previous a\n");
}

TEST(AtomicFileSet, ATargetThatCannotBeKeptStopsTheCommitBeforeAnythingIsReplaced)
{
    // The folder c.dat can be neither linked nor copied to a kept name, so
    // no rename could be undone: the commit stops before the first one.
    // a.dat keeps its content, b.dat is not made. (A rename failing half way
    // is put back too: OutputFault.ARenameFailingHalfWayPutsThePreviousFilesBack.)
    RunFolder folder;
    folder.write("a.dat", "previous a\n");
    std::filesystem::create_directory(folder.path() / "c.dat");
    const std::vector<std::string> before = folder.entries();
    {
        AtomicFileSet files;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
            ASSERT_TRUE(files.open(folder.path() / name)) << files.lastError();
            files.text() += std::string("new ") + name + "\n";
        }
        EXPECT_FALSE(files.commit());
        EXPECT_EQ(files.lastError(), "keeping a copy of c.dat: Is a directory");
        EXPECT_EQ(folder.read("a.dat"), "previous a\n");
        EXPECT_FALSE(folder.exists("b.dat"));
        EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "c.dat"));
    }
    EXPECT_EQ(folder.entries(), before);
}

TEST(AtomicFileSet, SyncsEveryFileAndTheJournalBeforeItRenamesAnything)
{
    // A power loss after a rename must find the new file's bytes and the
    // journal on the disk: every file is synced, then the folder, then the
    // journal is written, synced and renamed into place, the folder synced
    // again, and only then is the first target replaced.
    RunFolder folder;
    folder.write("a.dat", "previous a\n");
    std::vector<std::string> steps;
    {
        AtomicFileSet files;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
            ASSERT_TRUE(files.open(folder.path() / name)) << files.lastError();
            files.text() += std::string("new ") + name + "\n";
        }
        setOperationRecorder([&](std::string_view step, const std::string& name) {
            steps.push_back(step == "sync folder" ? std::string(step) : std::string(step) + " " + name);
        });
        const bool committed = files.commit();
        setOperationRecorder({});
        ASSERT_TRUE(committed) << files.lastError();
    }
    const std::vector<std::string> expected{"sync file a.dat",
                                            "sync file b.dat",
                                            "sync file c.dat",
                                            "sync folder",
                                            "sync file .a.dat.eqnet-journal",
                                            "rename .a.dat.eqnet-journal",
                                            "sync folder",
                                            "rename a.dat",
                                            "rename b.dat",
                                            "rename c.dat",
                                            "sync folder",
                                            "remove .a.dat.eqnet-journal"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(folder.read("b.dat"), "new b.dat\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
}

TEST(AtomicFileSet, FilesWrittenTogetherFromTheirOwnThreadsAreCommittedWithTheOthers)
{
    // A file before, two written at the same time, one after: each keeps
    // its own bytes, and all four are replaced at the commit, synced first.
    RunFolder folder;
    folder.write("b.dat", "previous b\n");
    AtomicFileSet files;
    ASSERT_TRUE(files.open(folder.path() / "a.dat"));
    files.text() += "a\n";
    const std::vector<std::filesystem::path> together{folder.path() / "b.dat", folder.path() / "c.dat"};
    ASSERT_EQ(files.openTogether(together), 2u) << files.lastError();
    std::vector<std::string> expected(2);
    std::vector<std::thread> writers;
    for (std::size_t k = 0; k < 2; ++k) {
        writers.emplace_back([&, k] {
            for (int block = 0; block < 300; ++block) {
                const std::string text(1000 + static_cast<std::size_t>(block), static_cast<char>('p' + k));
                expected[k] += text;
                EXPECT_TRUE(files.writeTo(k, text)) << files.lastError();
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    ASSERT_TRUE(files.closeTogether()) << files.lastError();
    ASSERT_TRUE(files.open(folder.path() / "d.dat"));
    files.text() += "d\n";
    std::vector<std::string> syncs;
    setOperationRecorder([&](std::string_view step, const std::string& name) {
        if (step == "sync file") {
            syncs.push_back(name);
        }
    });
    const bool committed = files.commit();
    setOperationRecorder({});
    ASSERT_TRUE(committed) << files.lastError();
    EXPECT_EQ(syncs, (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "d.dat", ".a.dat.eqnet-journal"}));
    EXPECT_EQ(folder.read("a.dat"), "a\n");
    EXPECT_EQ(folder.read("b.dat"), expected[0]);
    EXPECT_EQ(folder.read("c.dat"), expected[1]);
    EXPECT_EQ(folder.read("d.dat"), "d\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.dat", "b.dat", "c.dat", "d.dat"}));
}

TEST(AtomicFileSet, FilesTogetherStopAtTheFirstThatCannotBeMadeAndLeaveNothing)
{
    RunFolder folder;
    {
        AtomicFileSet files;
        const std::vector<std::filesystem::path> together{folder.path() / "a.dat", folder.path() / "none" / "b.dat",
                                                          folder.path() / "c.dat"};
        EXPECT_EQ(files.openTogether(together), 1u);
        EXPECT_NE(files.lastError().find("b.dat"), std::string::npos) << files.lastError();
    }
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
} // namespace eqnet

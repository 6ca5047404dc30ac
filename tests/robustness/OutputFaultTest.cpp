// Faults while the network files are written: a read-only folder, a full
// disk, a network file's name taken by a folder, and the process killed with
// SIGKILL at every step of writing. Each must leave the previous network
// files byte-identical and no file under a network file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "RunContract.h"
#include "RunFolder.h"
#include "SyntheticInput.h"
#include "TextLines.h"
#include "format/NetworkFiles.h"

namespace eqnet {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::RunFolder;
using testing::runEqnetIn;
using testing::traceEqnet;
using testing::TracedRun;

constexpr std::size_t pageSize = 4096;

void writeInputs(const fs::path& folder, int pores)
{
    const robustness::SyntheticInput input = robustness::syntheticInput(pores, 2 * pores);
    testing::writeFileBytes(folder / "default.dat", input.parameters);
    testing::writeFileBytes(folder / "PoreData.txt", input.pores);
    testing::writeFileBytes(folder / "throatData.txt", input.throats);
}

// Name → content of every entry of a folder (a folder's content is "<folder>").
using FolderState = std::map<std::string, std::string>;

FolderState stateOf(const fs::path& folder)
{
    FolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        state[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : testing::readFileBytes(entry.path());
    }
    return state;
}

// What differs between two folder states, by entry name; empty when equal.
std::string changes(const FolderState& before, const FolderState& after)
{
    std::string listed;
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            listed += " removed " + name + ";";
        } else if (found->second != content) {
            listed += " changed " + name + ";";
        }
    }
    for (const auto& [name, content] : after) {
        if (before.find(name) == before.end()) {
            listed += " added " + name + ";";
        }
    }
    return listed;
}

// A temporary a killed run may leave: hidden, never under a network file's name.
bool isHiddenTemporary(const std::string& name)
{
    return name.starts_with(".EqBerea_") && name.find(".dat.tmp") != std::string::npos;
}

// The failed run printed its transcript, then exactly one error line.
void expectOneErrorLine(const Outcome& outcome, const std::string& errorStart)
{
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with('\n')) << "the output does not end with a line end: " << outcome.output;
    const std::vector<std::string> lines = testing::linesOf(outcome.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(errorStart)) << lines.back();
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        EXPECT_TRUE(robustness::isTranscriptLine(lines[k])) << "not a transcript line: " << lines[k];
    }
}

// A folder with the inputs and the previous network (seed 1); the runs of
// the tests make a different one (seed 2).
class OutputFault : public ::testing::Test {
protected:
    static constexpr int poreCount = 600;

    void SetUp() override
    {
        writeInputs(folder.path(), poreCount);
        const Outcome first = runEqnetIn(folder.path(), {"--seed", "1"});
        ASSERT_EQ(first.exitStatus, 0) << first.output;
        before = stateOf(folder.path());
    }

    RunFolder folder;
    FolderState before;
};

// Unshares the mount namespace of this test process once, so that the mounts
// the tests make are seen by their children only and vanish with the process.
// Returns why that is impossible, or nothing.
std::optional<std::string> privateMounts()
{
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        if (::geteuid() != 0) {
            return "not running as root";
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("no private mount namespace: ") + std::strerror(errno);
        }
        return std::nullopt;
    }();
    return reason;
}

class Mount {
public:
    Mount(const fs::path& source, const fs::path& target, const char* type, unsigned long flags, const std::string& data)
        : where(target)
    {
        mounted = ::mount(source.c_str(), target.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) == 0;
        error = mounted ? "" : std::strerror(errno);
    }
    ~Mount()
    {
        if (mounted) {
            ::umount2(where.c_str(), MNT_DETACH);
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted = false;
    std::string error;

private:
    fs::path where;
};

TEST_F(OutputFault, ReadOnlyFolderKeepsThePreviousNetwork)
{
    // As root, permissions do not stop a write: a read-only bind mount does.
    std::optional<Mount> bind;
    std::optional<Mount> readOnly;
    if (!privateMounts()) {
        bind.emplace(folder.path(), folder.path(), nullptr, MS_BIND, "");
        ASSERT_TRUE(bind->mounted) << bind->error;
        readOnly.emplace(fs::path(), folder.path(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, "");
        ASSERT_TRUE(readOnly->mounted) << readOnly->error;
    } else if (::geteuid() != 0) {
        fs::permissions(folder.path(), fs::perms(0555));
    } else {
        GTEST_SKIP() << "root cannot make a folder read-only here: " << *privateMounts();
    }

    const Outcome outcome = runEqnetIn(folder.path(), {"--seed", "2"});
    if (!bind) {
        fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    }

    expectOneErrorLine(outcome, "opening pore 1 output file failed");
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

// The share of the new network's size that still fits on the disk.
class FullDisk : public OutputFault, public ::testing::WithParamInterface<double> {};

std::size_t pagesFor(std::size_t bytes)
{
    return (bytes + pageSize - 1) / pageSize;
}

std::size_t diskPages(const FolderState& state)
{
    std::size_t pages = 0;
    for (const auto& [name, content] : state) {
        pages += pagesFor(content.size());
    }
    return pages;
}

// The sizes of the network files the runs of the tests make (seed 2), from
// a run elsewhere.
std::vector<std::size_t> newNetworkSizes(int pores)
{
    RunFolder elsewhere;
    writeInputs(elsewhere.path(), pores);
    const Outcome outcome = runEqnetIn(elsewhere.path(), {"--seed", "2"});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
    std::vector<std::size_t> sizes;
    for (const char* name : networkFileNames) {
        sizes.push_back(fs::file_size(elsewhere.path() / name));
    }
    return sizes;
}

TEST_P(FullDisk, KeepsThePreviousNetworkAndLeavesNoTemporary)
{
    if (privateMounts()) {
        GTEST_SKIP() << "no disk of limited size can be mounted here (" << *privateMounts()
                     << "); FileSizeLimit stands in";
    }
    std::size_t newPages = 0;
    for (const std::size_t size : newNetworkSizes(poreCount)) {
        newPages += pagesFor(size);
    }
    const auto fitting = static_cast<std::size_t>(GetParam() * static_cast<double>(newPages));

    // A tmpfs holding the inputs and the previous network, with room for
    // only part of the new network.
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    const std::size_t size = (diskPages(before) + fitting) * pageSize;
    Mount tmpfs("tmpfs", disk, "tmpfs", 0, "size=" + std::to_string(size) + ",mode=755");
    ASSERT_TRUE(tmpfs.mounted) << tmpfs.error;
    for (const auto& [name, content] : before) {
        testing::writeFileBytes(disk / name, content);
    }
    struct statvfs space {};
    ASSERT_EQ(::statvfs(disk.c_str(), &space), 0);
    ASSERT_LT(space.f_bavail * space.f_frsize, newPages * pageSize) << "the disk is not full enough";

    const Outcome outcome = runEqnetIn(disk, {"--seed", "2"});
    expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_");
    EXPECT_NE(outcome.output.find("No space left on device)\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(changes(before, stateOf(disk)), "");
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, FullDisk, ::testing::Values(0.0, 0.5, 0.97),
                         [](const ::testing::TestParamInfo<double>& share) {
                             return "Percent" + std::to_string(static_cast<int>(share.param * 100));
                         });

TEST_F(OutputFault, NetworkFileNameTakenByAFolderPutsThePreviousFilesBack)
{
    // The node files are replaced before the link files: with link1 a folder,
    // the third rename fails after two have been done. A missing previous
    // file (node2) must stay missing.
    fs::remove(folder.path() / "EqBerea_link1.dat");
    fs::create_directory(folder.path() / "EqBerea_link1.dat");
    testing::writeFileBytes(folder.path() / "EqBerea_link1.dat" / "notes.txt", "a user's file\n");
    fs::remove(folder.path() / "EqBerea_node2.dat");
    const FolderState previous = stateOf(folder.path());

    const Outcome outcome = runEqnetIn(folder.path(), {"--seed", "2"});

    expectOneErrorLine(outcome, "writing network data to output files failed (replacing EqBerea_link1.dat: Is a directory)");
    EXPECT_EQ(changes(previous, stateOf(folder.path())), "");
    EXPECT_EQ(testing::readFileBytes(folder.path() / "EqBerea_link1.dat" / "notes.txt"), "a user's file\n");
}

bool isRename(long call)
{
#ifdef SYS_rename
    if (call == SYS_rename) {
        return true;
    }
#endif
#ifdef SYS_renameat
    if (call == SYS_renameat) {
        return true;
    }
#endif
    return call == SYS_renameat2;
}

// Calls after which the folder's files can differ; a kill at the entry of
// each of them sees every state the writing passes through.
bool changesFiles(long call)
{
#ifdef SYS_link
    if (call == SYS_link || call == SYS_unlink) {
        return true;
    }
#endif
    return call == SYS_openat || call == SYS_write || call == SYS_close || call == SYS_linkat || call == SYS_unlinkat
           || isRename(call);
}

TEST(KilledRun, AtAnyStepOfWritingKeepsThePreviousNetwork)
{
    // Large enough that the biggest file takes more than one write of the
    // 1 MiB buffer (lines reach it in chunks of 2048), so one kill lands
    // between two writes of one file.
    constexpr int pores = 12000;
    RunFolder reference;
    writeInputs(reference.path(), pores);
    const TracedRun full = traceEqnet(reference.path(), {"--seed", "2", "--threads", "1"}, std::nullopt);
    if (!full.traced) {
        GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so a kill cannot be placed";
    }
    ASSERT_TRUE(WIFEXITED(full.status) && WEXITSTATUS(full.status) == 0) << "status " << full.status;
    ASSERT_GT(fs::file_size(reference.path() / "EqBerea_node1.dat"), std::size_t{1} << 20);
    std::size_t firstRename = 0;
    while (firstRename < full.calls.size() && !isRename(full.calls[firstRename])) {
        ++firstRename;
    }
    ASSERT_LT(firstRename, full.calls.size()) << "no rename seen while the network was written";
    const std::size_t writes = static_cast<std::size_t>(
        std::count(full.calls.begin(), full.calls.begin() + static_cast<long>(firstRename), SYS_write));
    ASSERT_GE(writes, 5u) << "expected at least one write per file and two for the largest";

    RunFolder folder;
    writeInputs(folder.path(), pores);
    for (const char* name : networkFileNames) {
        testing::writeFileBytes(folder.path() / name, std::string("previous ") + name + "\n");
    }
    const FolderState before = stateOf(folder.path());

    // Every step up to the entry of the first rename: the previous files must
    // all survive. (Between the first and the last rename a kill leaves some
    // files replaced; that window is a few system calls long.)
    for (std::size_t step = 0; step <= firstRename; ++step) {
        if (!changesFiles(full.calls[step])) {
            continue;
        }
        SCOPED_TRACE("killed at system call " + std::to_string(step) + " of writing");
        const TracedRun killed = traceEqnet(folder.path(), {"--seed", "2", "--threads", "1"}, step);
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << "status " << killed.status;
        FolderState after = stateOf(folder.path());
        for (auto entry = after.begin(); entry != after.end();) {
            entry = isHiddenTemporary(entry->first) ? after.erase(entry) : std::next(entry);
        }
        ASSERT_EQ(changes(before, after), "");
    }

    // A later run replaces the previous network despite the leftovers.
    const Outcome next = runEqnetIn(folder.path(), {"--seed", "2"});
    ASSERT_EQ(next.exitStatus, 0) << next.output;
    for (const char* name : networkFileNames) {
        EXPECT_EQ(testing::readFileBytes(folder.path() / name), testing::readFileBytes(reference.path() / name)) << name;
    }
}

const std::string writingLine = "\nWriting network data to output files.\n";

// A folder the run may not write to, by its permissions: the tests run as
// root give up root for it.
TEST_F(OutputFault, UnwritableFolderKeepsThePreviousNetwork)
{
    fs::permissions(folder.path(), fs::perms(0555));
    testing::ChildLimits limits;
    limits.unprivileged = true;
    const testing::RunResult result = testing::runEqnet({"--seed", "2"}, folder.path(), limits);
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.out.ends_with(writingLine + "opening pore 1 output file failed\n")) << result.out;
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

// For the child: files of at most `bytes`; a write past that fails with
// EFBIG instead of ending the process.
std::function<void()> fileSizeLimit(rlim_t bytes)
{
    return [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    };
}

// A file-size limit in the child, whoever runs the tests: the share of the
// largest new network file that may be written.
class FileSizeLimit : public OutputFault, public ::testing::WithParamInterface<double> {};

TEST_P(FileSizeLimit, KeepsThePreviousNetworkAndLeavesNoTemporary)
{
    const std::vector<std::size_t> sizes = newNetworkSizes(poreCount);
    const auto largest = static_cast<double>(*std::max_element(sizes.begin(), sizes.end()));
    const rlim_t limit = std::max<rlim_t>(1, static_cast<rlim_t>(GetParam() * largest));
    const Outcome outcome = runEqnetIn(folder.path(), {"--seed", "2"}, fileSizeLimit(limit));

    expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_");
    const auto at = outcome.output.rfind(writingLine + "writing network data to output files failed (writing EqBerea_");
    ASSERT_NE(at, std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("File too large)\n", at), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("succesfully"), std::string::npos);
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Share, FileSizeLimit, ::testing::Values(0.0, 0.5, 0.97),
                         [](const ::testing::TestParamInfo<double>& share) {
                             return "Percent" + std::to_string(static_cast<int>(share.param * 100));
                         });

} // namespace
} // namespace eqnet

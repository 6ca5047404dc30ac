// Faults while the network files are written: a read-only folder, a full
// disk, a rename failing half way (also where hard links are refused), and
// the process killed with SIGKILL, SIGINT, SIGTERM or SIGHUP at every step
// of writing. Each must leave one whole network, the previous one where the
// run failed, and nothing else once the next run has started.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
using testing::runEqnetIn;
using testing::RunFolder;
using testing::TracedRun;
using testing::traceEqnet;
using testing::TraceStop;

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
        state[entry.path().filename().string()]
            = entry.is_directory() ? "<folder>" : testing::readFileBytes(entry.path());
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

// The line standard error must hold for a network file that failed in
// `folder` for `reason`: its name, the folder and the reason.
void expectPlaceLine(const std::string& errors, const fs::path& folder, const std::string& reason)
{
    const std::string where = " in " + fs::canonical(folder).string() + ": " + reason + "\n";
    EXPECT_TRUE(errors.starts_with("EqBerea_") && errors.ends_with(where)
                && std::count(errors.begin(), errors.end(), '\n') == 1)
        << errors;
}

// The failed run printed its transcript, then exactly one error line, and
// on standard error one line naming a network file, the folder and why.
void expectOneErrorLine(const Outcome& outcome, const std::string& errorStart, const fs::path& folder,
                        const std::string& reason)
{
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.output;
    expectPlaceLine(outcome.errors, folder, reason);
    EXPECT_TRUE(outcome.output.ends_with('\n')) << "the output does not end with a line end: " << outcome.output;
    const std::vector<std::string> lines = testing::linesOf(outcome.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(errorStart)) << lines.back();
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        EXPECT_TRUE(robustness::isTranscriptLine(lines[k])) << "not a transcript line: " << lines[k];
    }
}

const std::string writingLine = "\nWriting network data to output files.\n";

// A folder in which no file can be made fails the run before the network
// is generated, with one line naming the folder.
void expectRefusedBeforeTheWork(const Outcome& outcome, const fs::path& folder, const std::string& reason)
{
    expectOneErrorLine(outcome,
                       fs::canonical(folder).string() + ": no file can be made in this folder (" + reason + ")", folder,
                       reason);
    EXPECT_EQ(outcome.output.find(writingLine), std::string::npos) << outcome.output;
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
    Mount(const fs::path& source, const fs::path& target, const char* type, unsigned long flags,
          const std::string& data)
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

    expectRefusedBeforeTheWork(outcome, folder.path(), bind ? "Read-only file system" : "Permission denied");
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

// The share of the new network's size that still fits on the disk.
class FullDisk : public OutputFault, public ::testing::WithParamInterface<double> { };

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
    struct statvfs space { };
    ASSERT_EQ(::statvfs(disk.c_str(), &space), 0);
    ASSERT_LT(space.f_bavail * space.f_frsize, newPages * pageSize) << "the disk is not full enough";

    Outcome outcome = runEqnetIn(disk, {"--seed", "2"});
    const std::string shownDisk = fs::canonical(disk).string();
    if (GetParam() == 0.0) {
        // Not even the pores' lines fit: refused before the work, with the figures.
        EXPECT_EQ(outcome.exitStatus, 1);
        const std::string last = testing::linesOf(outcome.output).back();
        EXPECT_TRUE(last.starts_with(shownDisk + ": ")) << last;
        EXPECT_NE(last.find(" free on its disk; expected room for the new files, at least "), std::string::npos)
            << last;
        EXPECT_EQ(outcome.output.find(writingLine), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.errors, "");
    } else {
        // Room for a part: a warning with the figures before the work, then
        // the failure while writing.
        const std::size_t warningEnd = outcome.errors.find('\n');
        ASSERT_NE(warningEnd, std::string::npos) << outcome.errors;
        const std::string warning = outcome.errors.substr(0, warningEnd);
        EXPECT_TRUE(warning.starts_with("eqnet: " + shownDisk + ": ")) << warning;
        EXPECT_NE(warning.find(" free on its disk, the new files take about "), std::string::npos) << warning;
        EXPECT_TRUE(warning.ends_with("; the run may fail when it writes them")) << warning;
        outcome.errors.erase(0, warningEnd + 1);
        expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_", disk,
                           "No space left on device");
        EXPECT_NE(outcome.output.find("No space left on device)\n"), std::string::npos) << outcome.output;
    }
    EXPECT_EQ(changes(before, stateOf(disk)), "");
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, FullDisk, ::testing::Values(0.0, 0.5, 0.97),
                         [](const ::testing::TestParamInfo<double>& share) {
                             return "Percent" + std::to_string(static_cast<int>(share.param * 100));
                         });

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

// Calls after which the folder's files can differ; a stop at the entry of
// each of them sees every state the writing passes through.
bool changesFiles(long call)
{
#ifdef SYS_link
    if (call == SYS_link || call == SYS_unlink || call == SYS_symlink) {
        return true;
    }
#endif
    return call == SYS_openat || call == SYS_write || call == SYS_close || call == SYS_linkat || call == SYS_unlinkat
        || call == SYS_symlinkat || call == SYS_fsync || isRename(call);
}

// The step (index into the calls of a traced run) of the first rename.
std::size_t firstRenameOf(const TracedRun& run)
{
    std::size_t step = 0;
    while (step < run.calls.size() && !isRename(run.calls[step])) {
        ++step;
    }
    return step;
}

const std::vector<std::string> tracedArguments{"--seed", "2", "--threads", "1"};

TEST_F(OutputFault, ARenameFailingHalfWayPutsThePreviousFilesBack)
{
    // A folder takes link1's name while the set is being renamed (a user,
    // or another program, at the worst moment): the node files are replaced
    // before, so the third rename fails after two have been done. They must
    // be put back; a missing previous file (node2) must stay missing.
    RunFolder scratch;
    writeInputs(scratch.path(), poreCount);
    const TracedRun full = traceEqnet(scratch.path(), tracedArguments, std::nullopt);
    if (!full.traced) {
        GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so the folder cannot be placed";
    }
    const std::size_t firstRename = firstRenameOf(full);
    ASSERT_LT(firstRename, full.calls.size());
    fs::remove(folder.path() / "EqBerea_node2.dat");
    const fs::path link1 = folder.path() / "EqBerea_link1.dat";
    const FolderState previous = stateOf(folder.path());

    const TracedRun run = traceEqnet(folder.path(), tracedArguments,
                                     TraceStop{firstRename, 0, [&] {
                                                   fs::remove(link1);
                                                   fs::create_directory(link1);
                                                   testing::writeFileBytes(link1 / "notes.txt", "a user's file\n");
                                               }});

    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    FolderState expected = previous;
    expected["EqBerea_link1.dat"] = "<folder>";
    EXPECT_EQ(changes(expected, stateOf(folder.path())), "");
    EXPECT_EQ(testing::readFileBytes(link1 / "notes.txt"), "a user's file\n");
}

TEST_F(OutputFault, WhereHardLinksAreRefusedCopiesKeepThePreviousFiles)
{
    // As "nobody" in a folder it may write to, over previous files of root:
    // protected_hardlinks refuses a hard link to another user's file, so
    // the previous files are kept as copies, and a rename failing half way
    // (a folder placed at link2's name at the first rename) puts them back.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run eqnet as another user than the previous files' owner";
    }
    if (testing::readFileBytes("/proc/sys/fs/protected_hardlinks") != "1\n") {
        GTEST_SKIP() << "fs.protected_hardlinks is not 1 here, so hard links are not refused";
    }
    RunFolder scratch;
    writeInputs(scratch.path(), poreCount);
    const TracedRun full = traceEqnet(scratch.path(), tracedArguments, std::nullopt);
    if (!full.traced) {
        GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so the folder cannot be placed";
    }
    fs::permissions(folder.path(), fs::perms(0777));
    const fs::path link2 = folder.path() / "EqBerea_link2.dat";

    const TracedRun run = traceEqnet(folder.path(), tracedArguments,
                                     TraceStop{firstRenameOf(full), 0,
                                               [&] {
                                                   fs::remove(link2);
                                                   fs::create_directory(link2);
                                               }},
                                     true);

    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    FolderState expected = before;
    expected["EqBerea_link2.dat"] = "<folder>";
    EXPECT_EQ(changes(expected, stateOf(folder.path())), "");
}

// A folder with inputs large enough that the biggest network file takes
// more than one write of the 1 MiB buffer (lines reach it in chunks of
// 8192), so a stop lands between two writes of one file; the previous
// network is a short text per file.
class WritingSteps : public ::testing::Test {
protected:
    static constexpr int pores = 12000;

    static void SetUpTestSuite()
    {
        reference = std::make_unique<RunFolder>();
        writeInputs(reference->path(), pores);
        full = traceEqnet(reference->path(), tracedArguments, std::nullopt);
    }
    static void TearDownTestSuite() { reference.reset(); }

    void SetUp() override
    {
        if (!full.traced) {
            GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so no stop can be placed";
        }
        ASSERT_TRUE(WIFEXITED(full.status) && WEXITSTATUS(full.status) == 0) << "status " << full.status;
        ASSERT_GT(fs::file_size(reference->path() / "EqBerea_node1.dat"), std::size_t{1} << 20);
        const std::size_t firstRename = firstRenameOf(full);
        ASSERT_LT(firstRename, full.calls.size()) << "no rename seen while the network was written";
        const auto writes = static_cast<std::size_t>(
            std::count(full.calls.begin(), full.calls.begin() + static_cast<long>(firstRename), SYS_write));
        ASSERT_GE(writes, 5u) << "expected at least one write per file and two for the largest";
        writeInputs(folder.path(), pores);
        resetNetwork();
    }

    void resetNetwork()
    {
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "default.dat" && name != "PoreData.txt" && name != "throatData.txt") {
                fs::remove_all(entry.path());
            }
        }
        for (const char* name : networkFileNames) {
            testing::writeFileBytes(folder.path() / name, std::string("previous ") + name + "\n");
        }
        previous = stateOf(folder.path());
    }

    // Empty when the folder holds the inputs and the whole previous or the
    // whole new network, and nothing else.
    std::string oneWholeNetwork() const
    {
        const FolderState found = stateOf(folder.path());
        if (changes(previous, found).empty() || changes(stateOf(reference->path()), found).empty()) {
            return "";
        }
        return "neither the previous nor the new network alone:" + changes(previous, found);
    }

    static std::unique_ptr<RunFolder> reference;
    static TracedRun full;
    RunFolder folder;
    FolderState previous;
};

std::unique_ptr<RunFolder> WritingSteps::reference;
TracedRun WritingSteps::full;

TEST_F(WritingSteps, TheNewFilesTheFolderAndTheJournalReachTheDiskBeforeAnyRename)
{
    // The system calls themselves, not the code's account of them: before
    // the first rename (the journal's) come an fsync for each of the four
    // new files, one for the folder and one for the journal.
    const std::size_t firstRename = firstRenameOf(full);
    const auto syncs = std::count(full.calls.begin(), full.calls.begin() + static_cast<long>(firstRename), SYS_fsync);
    EXPECT_EQ(syncs, 6);
}

TEST_F(WritingSteps, AKillAtAnyStepIsFinishedOrUndoneByTheNextRun)
{
    // Every step up to the entry of the first rename leaves the previous
    // files as they were. Any step after it may leave a mixed set for a
    // moment; the next run in the folder, even one that stops at once on bad
    // input, finishes the replacement first and removes what the killed run
    // left, so that the folder holds one run's whole network and nothing else.
    const std::size_t firstRename = firstRenameOf(full);
    std::size_t mixedAfterKill = 0;
    for (std::size_t step = 0; step < full.calls.size(); ++step) {
        if (!changesFiles(full.calls[step])) {
            continue;
        }
        SCOPED_TRACE("killed at system call " + std::to_string(step) + " of writing");
        const TracedRun killed = traceEqnet(folder.path(), tracedArguments, TraceStop{step});
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << "status " << killed.status;
        FolderState after = stateOf(folder.path());
        std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("."); });
        if (step <= firstRename) {
            ASSERT_EQ(changes(previous, after), "");
        }
        mixedAfterKill += oneWholeNetwork().empty() ? 0u : 1u;

        fs::rename(folder.path() / "default.dat", reference->path() / "default.dat.aside");
        const Outcome stopped = runEqnetIn(folder.path(), {"--seed", "3"});
        fs::rename(reference->path() / "default.dat.aside", folder.path() / "default.dat");
        EXPECT_TRUE(stopped.output.ends_with("\nError opening input data file.\n")) << stopped.output;
        ASSERT_EQ(oneWholeNetwork(), "");
        resetNetwork();
    }
    // Kills that land between the first and the last rename did leave a mix.
    EXPECT_GT(mixedAfterKill, 0u);

    // A later run replaces the network as usual.
    const Outcome next = runEqnetIn(folder.path(), {"--seed", "2"});
    ASSERT_EQ(next.exitStatus, 0) << next.output;
    for (const char* name : networkFileNames) {
        EXPECT_EQ(testing::readFileBytes(folder.path() / name), testing::readFileBytes(reference->path() / name))
            << name;
    }
}

TEST_F(WritingSteps, SigintSigtermOrSighupAtAnyStepLeavesOneWholeNetworkAndNothingElse)
{
    // The run removes its temporaries and its lock and ends by the signal;
    // during the renames the signal waits until they are done.
    const std::array<int, 3> signals{SIGINT, SIGTERM, SIGHUP};
    std::size_t stops = 0;
    for (std::size_t step = 0; step < full.calls.size(); ++step) {
        if (!changesFiles(full.calls[step])) {
            continue;
        }
        const int signal = signals[stops++ % signals.size()];
        SCOPED_TRACE("signal " + std::to_string(signal) + " at system call " + std::to_string(step) + " of writing");
        const TracedRun interrupted = traceEqnet(folder.path(), tracedArguments, TraceStop{step, signal});
        ASSERT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == signal)
            << "status " << interrupted.status;
        ASSERT_EQ(oneWholeNetwork(), "");
        resetNetwork();
    }
}

// A folder the run may not write to, by its permissions: the tests run as
// root give up root for it.
TEST_F(OutputFault, UnwritableFolderKeepsThePreviousNetwork)
{
    fs::permissions(folder.path(), fs::perms(0555));
    testing::ChildLimits limits;
    limits.unprivileged = true;
    const testing::RunResult result = testing::runEqnet({"--seed", "2"}, folder.path(), limits);
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);

    expectRefusedBeforeTheWork({result.exitStatus, 0, result.out, result.err}, folder.path(), "Permission denied");
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

// A run that cannot start a single thread beside its own (the user's
// process limit reached) still writes, at --threads 15, the network and the
// drainage it writes otherwise (enough pores that the files are formatted in
// several chunks, which takes formatting threads), and eqnet flow reads it
// back to the same figures.
TEST(WithoutThreads, TheRunWritesTheSameNetworkAndFigures)
{
    constexpr int pores = 5000;
    const std::vector<std::vector<std::string>> runs{
        {"--seed", "2", "--threads", "15", "--drainage", "--report-json", "report.json"},
        {"flow", "EqBerea", "--axis", "all", "--threads", "15", "--json", "flow.json"}};
    RunFolder free;
    RunFolder limited;
    writeInputs(free.path(), pores);
    writeInputs(limited.path(), pores);
    fs::permissions(limited.path(), fs::perms::all); // for "nobody" when the tests run as root
    testing::ChildLimits limits;
    limits.unprivileged = true;
    limits.processLimit = 1;
    for (const std::vector<std::string>& arguments : runs) {
        const Outcome reference = runEqnetIn(free.path(), arguments);
        ASSERT_EQ(reference.exitStatus, 0) << reference.output << reference.errors;
        const testing::RunResult result = testing::runEqnet(arguments, limited.path(), limits);
        EXPECT_EQ(result.exitStatus, 0) << arguments[0] << ": " << result.out << result.err;
        EXPECT_EQ(result.err, "") << arguments[0];
    }
    std::vector<std::string> written(networkFileNames.begin(), networkFileNames.end());
    written.insert(written.end(), {"report.json", "flow.json"});
    for (const std::string& name : written) {
        EXPECT_EQ(testing::readFileBytes(limited.path() / name), testing::readFileBytes(free.path() / name)) << name;
    }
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
class FileSizeLimit : public OutputFault, public ::testing::WithParamInterface<double> { };

TEST_P(FileSizeLimit, KeepsThePreviousNetworkAndLeavesNoTemporary)
{
    const std::vector<std::size_t> sizes = newNetworkSizes(poreCount);
    const auto largest = static_cast<double>(*std::max_element(sizes.begin(), sizes.end()));
    const rlim_t limit = std::max<rlim_t>(1, static_cast<rlim_t>(GetParam() * largest));
    const Outcome outcome = runEqnetIn(folder.path(), {"--seed", "2"}, fileSizeLimit(limit));

    expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_", folder.path(),
                       "File too large");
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

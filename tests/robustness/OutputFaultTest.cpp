// Faults while the network files are written: a read-only folder, a full
// disk, a network file's name taken by a folder, and the process killed with
// SIGKILL at every step of writing. Each must leave the previous network
// files byte-identical and no file under a network file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "RunContract.h"
#include "FileBytes.h"
#include "RunFolder.h"
#include "format/NetworkFiles.h"
#include "SyntheticInput.h"

namespace eqnet {
namespace {

namespace fs = std::filesystem;
using testing::RunFolder;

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

struct Outcome {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0;
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs the built eqnet in `folder`; `inChild` runs in the child before exec.
Outcome runEqnetIn(const fs::path& folder, const std::vector<std::string>& arguments,
                   const std::function<void()>& inChild = {})
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const RunFolder capture;
    const fs::path errorsPath = capture.path() / "errors";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const int nothing = ::open("/dev/null", O_RDONLY);
        const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(folder.c_str()) != 0 || nothing < 0 || errors < 0) {
            ::_exit(127);
        }
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        if (inChild) {
            inChild();
        }
        std::vector<char*> argv{const_cast<char*>(EQNET_EXECUTABLE)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(EQNET_EXECUTABLE, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    Outcome outcome;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0) {
        if (got > 0) {
            outcome.output.append(chunk, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.errors = testing::readFileBytes(errorsPath);
    return outcome;
}

std::string lastLine(const std::string& output)
{
    if (output.empty() || output.back() != '\n') {
        return "(output does not end with a line end: " + output + ")";
    }
    const std::size_t start = output.rfind('\n', output.size() - 2);
    return output.substr(start == std::string::npos ? 0 : start + 1, output.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

// The failed run printed its transcript, then exactly one error line, and
// on standard error one line naming a network file, the folder and why.
void expectOneErrorLine(const Outcome& outcome, const std::string& errorStart, const fs::path& folder,
                        const std::string& reason)
{
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.output;
    const std::string where = " in " + fs::canonical(folder).string() + ": " + reason + "\n";
    EXPECT_TRUE(outcome.errors.starts_with("EqBerea_") && outcome.errors.ends_with(where)
                && std::count(outcome.errors.begin(), outcome.errors.end(), '\n') == 1)
        << outcome.errors;
    const std::string last = lastLine(outcome.output);
    EXPECT_TRUE(last.starts_with(errorStart)) << last;
    std::istringstream lines(outcome.output.substr(0, outcome.output.size() - last.size() - 1));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(robustness::isTranscriptLine(line)) << "not a transcript line: " << line;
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

    expectOneErrorLine(outcome, "opening pore 1 output file failed", folder.path(),
                       bind ? "Read-only file system" : "Permission denied");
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

TEST_P(FullDisk, KeepsThePreviousNetworkAndLeavesNoTemporary)
{
    // The new network's size, from a run elsewhere.
    RunFolder elsewhere;
    writeInputs(elsewhere.path(), poreCount);
    ASSERT_EQ(runEqnetIn(elsewhere.path(), {"--seed", "2"}).exitStatus, 0);
    std::size_t newPages = 0;
    std::size_t largestFile = 0;
    for (const char* name : networkFileNames) {
        const std::size_t size = fs::file_size(elsewhere.path() / name);
        newPages += pagesFor(size);
        largestFile = std::max(largestFile, size);
    }
    const auto fitting = static_cast<std::size_t>(GetParam() * static_cast<double>(newPages));

    if (!privateMounts()) {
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
        expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_", disk,
                           "No space left on device");
        EXPECT_NE(outcome.output.find("No space left on device)\n"), std::string::npos) << outcome.output;
        EXPECT_EQ(changes(before, stateOf(disk)), "");
        return;
    }
    // Without root, a file-size limit in the child stands in for the full disk.
    const rlim_t limit = std::max<rlim_t>(1, static_cast<rlim_t>(GetParam() * static_cast<double>(largestFile)));
    const Outcome outcome = runEqnetIn(folder.path(), {"--seed", "2"}, [limit] {
        ::signal(SIGXFSZ, SIG_IGN); // so the write fails with EFBIG instead of ending the process
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    expectOneErrorLine(outcome, "writing network data to output files failed (writing EqBerea_", folder.path(),
                       "File too large");
    EXPECT_NE(outcome.output.find("File too large)\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(changes(before, stateOf(folder.path())), "");
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, FullDisk, ::testing::Values(0.0, 0.5, 0.97),
                         [](const ::testing::TestParamInfo<double>& share) {
                             return "Percent" + std::to_string(static_cast<int>(share.param * 100));
                         });

// Runs eqnet under ptrace and stops at each system call from the one that
// creates the first temporary network file on, to the end of the run. At
// the entry of call number `stop->step` (0-based) it sends `stop->signal`
// (tracing ends there for SIGKILL; other signals are delivered and the run
// goes on) or, with signal 0, runs `stop->action` while the process waits.
// The numbers of the calls seen are returned either way.
struct TraceStop {
    std::size_t step = 0;
    int signal = SIGKILL;
    std::function<void()> action = {};
};

struct TracedRun {
    bool traced = false;
    std::vector<long> calls;
    int status = 0;
};

std::string pathInChild(pid_t child, std::uint64_t address)
{
    const std::string memory = "/proc/" + std::to_string(child) + "/mem";
    const int descriptor = ::open(memory.c_str(), O_RDONLY);
    if (descriptor < 0) {
        return {};
    }
    char path[4096] = {};
    const ssize_t got = ::pread(descriptor, path, sizeof path - 1, static_cast<off_t>(address));
    ::close(descriptor);
    return got > 0 ? std::string(path) : std::string();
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

TracedRun traceEqnet(const fs::path& folder, const std::optional<TraceStop>& stop, bool unprivileged = false)
{
    TracedRun run;
    const std::string program = unprivileged ? testing::reachableCopy(EQNET_EXECUTABLE) : EQNET_EXECUTABLE;
    const pid_t child = ::fork();
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDWR);
        if (::chdir(folder.c_str()) != 0 || nothing < 0) {
            ::_exit(127);
        }
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        // LeakSanitizer's own tracer cannot attach to a traced process.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
        if (unprivileged && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(126);
        }
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(125);
        }
        ::raise(SIGSTOP);
        const char* argv[] = {program.c_str(), "--seed", "2", nullptr};
        ::execv(program.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) {
        return run;
    }
    run.traced = true;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    bool writing = false;
    bool stopped = false;
    int deliver = 0;
    while (::ptrace(PTRACE_SYSCALL, child, nullptr, deliver) == 0 && ::waitpid(child, &status, 0) == child) {
        deliver = 0;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
        const int signal = WSTOPSIG(status);
        if (signal != (SIGTRAP | 0x80)) {
            const bool execStop = signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC;
            deliver = execStop ? 0 : signal;
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY) {
            continue;
        }
        const auto call = static_cast<long>(info.entry.nr);
        if (!writing && call == SYS_openat) {
            writing = pathInChild(child, info.entry.args[1]).find(".EqBerea_") != std::string::npos;
        }
        if (!writing) {
            continue;
        }
        if (stop && !stopped && run.calls.size() == stop->step) {
            stopped = true;
            if (stop->signal == SIGKILL) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            if (stop->signal != 0) {
                ::kill(child, stop->signal);
            } else {
                stop->action();
            }
        }
        run.calls.push_back(call);
    }
    run.status = status;
    return run;
}

// The step (index into the calls of a full traced run) of the first rename.
std::size_t firstRenameOf(const TracedRun& run)
{
    std::size_t step = 0;
    while (step < run.calls.size() && !isRename(run.calls[step])) {
        ++step;
    }
    return step;
}

TEST_F(OutputFault, ARenameFailingHalfWayPutsThePreviousFilesBack)
{
    // A folder takes link1's name while the set is being renamed (a user,
    // or another program, at the worst moment): the node files are replaced
    // before, so the third rename fails after two have been done. They must
    // be put back; a missing previous file (node2) must stay missing.
    RunFolder scratch;
    writeInputs(scratch.path(), poreCount);
    const TracedRun full = traceEqnet(scratch.path(), std::nullopt);
    if (!full.traced) {
        GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so the folder cannot be placed";
    }
    const std::size_t firstRename = firstRenameOf(full);
    ASSERT_LT(firstRename, full.calls.size());
    RunFolder fresh;
    writeInputs(fresh.path(), poreCount);
    ASSERT_EQ(runEqnetIn(fresh.path(), {"--seed", "1"}).exitStatus, 0);
    fs::remove(fresh.path() / "EqBerea_node2.dat");
    const fs::path link1 = fresh.path() / "EqBerea_link1.dat";
    const FolderState previous = stateOf(fresh.path());

    const TracedRun run = traceEqnet(fresh.path(), TraceStop{firstRename, 0, [&] {
                                         fs::remove(link1);
                                         fs::create_directory(link1);
                                         testing::writeFileBytes(link1 / "notes.txt", "a user's file\n");
                                     }});

    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    FolderState expected = previous;
    expected["EqBerea_link1.dat"] = "<folder>";
    EXPECT_EQ(changes(expected, stateOf(fresh.path())), "");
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
    const TracedRun full = traceEqnet(scratch.path(), std::nullopt);
    if (!full.traced) {
        GTEST_SKIP() << "ptrace is not permitted here (PTRACE_TRACEME failed), so the folder cannot be placed";
    }
    fs::permissions(folder.path(), fs::perms(0777));
    const fs::path link2 = folder.path() / "EqBerea_link2.dat";

    const TracedRun run = traceEqnet(folder.path(), TraceStop{firstRenameOf(full), 0, [&] {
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
// more than one write of the 1 MiB buffer, so a stop lands between two
// writes of one file; the previous network is a short text per file.
class WritingSteps : public ::testing::Test {
protected:
    static constexpr int pores = 5000;

    static void SetUpTestSuite()
    {
        reference = std::make_unique<RunFolder>();
        writeInputs(reference->path(), pores);
        full = traceEqnet(reference->path(), std::nullopt);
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
        FolderState expected = stateOf(reference->path());
        const FolderState found = stateOf(folder.path());
        if (changes(previous, found).empty() || changes(expected, found).empty()) {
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
        const TracedRun killed = traceEqnet(folder.path(), TraceStop{step});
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
        EXPECT_EQ(lastLine(stopped.output), "Error opening input data file.");
        ASSERT_EQ(oneWholeNetwork(), "");
        resetNetwork();
    }
    // Kills that land between the first and the last rename did leave a mix.
    EXPECT_GT(mixedAfterKill, 0u);

    // A later run replaces the network as usual.
    const Outcome next = runEqnetIn(folder.path(), {"--seed", "2"});
    ASSERT_EQ(next.exitStatus, 0) << next.output;
    for (const char* name : networkFileNames) {
        EXPECT_EQ(testing::readFileBytes(folder.path() / name), testing::readFileBytes(reference->path() / name)) << name;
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
        const TracedRun interrupted = traceEqnet(folder.path(), TraceStop{step, signal});
        ASSERT_TRUE(WIFSIGNALED(interrupted.status) && WTERMSIG(interrupted.status) == signal)
            << "status " << interrupted.status;
        ASSERT_EQ(oneWholeNetwork(), "");
        resetNetwork();
    }
}

} // namespace
} // namespace eqnet

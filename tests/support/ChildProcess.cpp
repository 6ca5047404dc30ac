/*
 * Forks children that run a program in a given folder and reports what came of them: their output
 * and status, their statuses alone, or the system calls seen through ptrace. startInFolder() does
 * the fork, and the hook given to it sets up streams, user and tracing in the child before
 * execProgram() replaces the process. A setup step that is checked and fails ends the child with
 * 125, 126 or 127, so the parent learns of it from the wait status.
 */
#include "ChildProcess.h"

#include "RunFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace eqnet::testing {

namespace {

// A path in the child's memory.
std::string pathInChild(pid_t child, std::uint64_t address)
{
    const std::string memory = "/proc/" + std::to_string(child) + "/mem";
    const int descriptor = ::open(memory.c_str(), O_RDONLY);
    if (descriptor < 0) {
        return {};
    }
    char path[4096] = {};
    // The offset in this file is the address in the child. One byte is held back so that the
    // zeroed array stays terminated, and a short read will do if the path ends within it.
    const ssize_t got = ::pread(descriptor, path, sizeof path - 1, static_cast<off_t>(address));
    ::close(descriptor);
    return got > 0 ? std::string(path) : std::string();
}

// Standard input, and the other two streams unless given, from /dev/null.
bool nothingIn(int output = -1)
{
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing < 0) {
        return false;
    }
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(output < 0 ? nothing : output, STDOUT_FILENO);
    ::dup2(output < 0 ? nothing : output, STDERR_FILENO);
    return true;
}

std::string readAll(int descriptor)
{
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    // Zero is the end of the file, which a pipe gives only when no write end is left open, so the
    // caller must close its own first. An interrupted read is tried again; another error returns
    // what has arrived so far.
    while ((got = ::read(descriptor, chunk, sizeof chunk)) != 0) {
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    return text;
}

// Follows a traced child from its first stop to its end, or to the kill.
void followCalls(pid_t child, const std::optional<TraceStop>& stop, TracedRun& run)
{
    bool stopped = false;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    bool writing = false;
    int deliver = 0;
    int status = 0;
    while (::ptrace(PTRACE_SYSCALL, child, nullptr, deliver) == 0 && ::waitpid(child, &status, 0) == child) {
        deliver = 0;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
        const int signal = WSTOPSIG(status);
        // PTRACE_O_TRACESYSGOOD sets bit 0x80 in system-call stops. Another stop is a signal to
        // hand on with the next PTRACE_SYSCALL, except the exec event, which shows up as SIGTRAP
        // but is not meant for the program.
        if (signal != (SIGTRAP | 0x80)) {
            const bool execStop = signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC;
            deliver = execStop ? 0 : signal;
            continue;
        }
        // A call stops the child at its entry and again at its exit. Counting entries alone makes
        // an index in run.calls stand for one call.
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY) {
            continue;
        }
        const auto call = static_cast<long>(info.entry.nr);
        // Counting begins with the openat whose path contains this text; that call itself gets
        // index 0.
        if (!writing && call == SYS_openat) {
            writing = pathInChild(child, info.entry.args[1]).find(".EqBerea_") != std::string::npos;
        }
        if (!writing) {
            continue;
        }
        // The size is the index of the call about to be recorded, so step 0 acts on that first
        // openat before the kernel carries it out.
        if (stop && !stopped && run.calls.size() == stop->step) {
            stopped = true;
            // The child is reaped here for its status. The call it was killed at is not recorded,
            // so run.calls holds exactly stop->step entries.
            if (stop->signal == SIGKILL) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            if (stop->signal != 0) {
                ::kill(child, stop->signal); // delivered at its next stop, and passed on there
            } else if (stop->action) {
                stop->action();
            }
        }
        run.calls.push_back(call);
    }
    run.status = status;
}

} // namespace

void execProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // The pointers borrow from the caller's strings, which execv() does not modify; a null pointer
    // must end the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

pid_t startInFolder(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder, const std::function<void()>& prepare)
{
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child > 0) {
        return child;
    }
    // From here on this is the child. It gives up with _exit(), because exit() would run the test
    // process's static destructors and remove folders the parent still uses.
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(127);
    }
    if (prepare) {
        prepare();
    }
    execProgram(program, arguments);
}

Outcome runEqnetIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::function<void()>& inChild)
{
    // Pipes, not files: a file-size limit of the child must not cut them.
    int pipeEnds[2];
    int errorEnds[2];
    if (::pipe(pipeEnds) != 0 || ::pipe(errorEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = startInFolder(EQNET_EXECUTABLE, arguments, folder, [&] {
        ::close(pipeEnds[0]);
        ::close(errorEnds[0]);
        // This sends both output streams to the first pipe; the dup2() below then moves standard
        // error to its own.
        if (!nothingIn(pipeEnds[1])) {
            ::_exit(127);
        }
        ::dup2(errorEnds[1], STDERR_FILENO);
        if (inChild) {
            inChild();
        }
    });
    ::close(pipeEnds[1]);
    ::close(errorEnds[1]);
    // The parent has closed its write ends, or the reads below would never see an end. Both pipes
    // are drained before waitpid(), since a child blocked on a full pipe would not finish.
    Outcome outcome;
    // A run writes a line or two to standard error, far less than a pipe holds.
    outcome.output = readAll(pipeEnds[0]);
    outcome.errors = readAll(errorEnds[0]);
    ::close(pipeEnds[0]);
    ::close(errorEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::vector<int> runEqnetTogether(const std::filesystem::path& folder,
                                  const std::vector<std::vector<std::string>>& argumentLists)
{
    std::vector<pid_t> children;
    for (const auto& arguments : argumentLists) {
        children.push_back(startInFolder(EQNET_EXECUTABLE, arguments, folder, [] {
            const int nothing = ::open("/dev/null", O_RDWR);
            if (nothing < 0) {
                ::_exit(127);
            }
            ::dup2(nothing, STDIN_FILENO);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
        }));
    }
    std::vector<int> statuses;
    // Waiting starts after the last fork, so the runs can overlap. Going through the children in
    // start order keeps each status at the index of its arguments, whichever run ends first.
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

TracedRun traceEqnet(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                     const std::optional<TraceStop>& stop, bool unprivileged)
{
    // Without root the child could not change its user, so the request is dropped and the program
    // runs from where it was built.
    unprivileged = unprivileged && ::geteuid() == 0;
    const std::string program = unprivileged ? reachableCopy(EQNET_EXECUTABLE) : EQNET_EXECUTABLE;
    const pid_t child = startInFolder(program, arguments, folder, [unprivileged] {
        if (!nothingIn()) {
            ::_exit(127);
        }
        // The group changes first: after setuid() the child would no longer have the right to do
        // it.
        constexpr uid_t nobody = 65534;
        if (unprivileged && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(126);
        }
        // LeakSanitizer's own tracer cannot attach to a traced process.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(125);
        }
        ::raise(SIGSTOP);
    });
    TracedRun run;
    ::waitpid(child, &run.status, 0);
    // The child stops itself before exec, which lets followCalls() set its options before the
    // program starts. If it ended instead, for example with 125 when ptrace is refused, traced
    // stays false and the status tells why.
    if (!WIFSTOPPED(run.status)) {
        return run;
    }
    run.traced = true;
    followCalls(child, stop, run);
    return run;
}

} // namespace eqnet::testing

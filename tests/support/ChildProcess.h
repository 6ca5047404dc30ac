#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Running the built eqnet in a child process, for the tests that need more
// than runEqnet() of RunFolder.h: a hook in the child before exec, or the
// child under ptrace.
namespace eqnet::testing {

// In a child process: replaces it with `program` and the arguments; exits
// with 127 if that fails.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& arguments);

// Forks a child that changes to `folder`, calls `prepare` and executes
// `program` with the arguments; a child that cannot do so exits with 127.
// Returns the child's process id.
pid_t startInFolder(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& folder, const std::function<void()>& prepare);

struct Outcome {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0;
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs the built eqnet in `folder`, standard input from /dev/null;
// `inChild` runs in the child before exec.
Outcome runEqnetIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::function<void()>& inChild = {});

// Starts the built eqnet once for each list of arguments, all at once in
// `folder` (standard input and output on /dev/null), and returns their
// exit statuses in that order (-1 for a run a signal ended).
std::vector<int> runEqnetTogether(const std::filesystem::path& folder,
                                  const std::vector<std::vector<std::string>>& argumentLists);

// A run of eqnet under ptrace, seen from the system call that creates the
// first temporary network file on.
struct TracedRun {
    bool traced = false; // false when ptrace is not permitted
    std::vector<long> calls; // the numbers of the calls seen
    int status = 0; // as waitpid gives it
};

// What a traced run does at the entry of one call (0-based, counted as in
// TracedRun::calls): it sends `signal` (with SIGKILL tracing ends there;
// other signals are delivered and the run goes on to its end), or with
// signal 0 runs `action` while the child waits at that call.
struct TraceStop {
    std::size_t step = 0;
    int signal = 9; // SIGKILL
    std::function<void()> action = {};
};

// Runs the built eqnet in `folder` under ptrace, all its output to
// /dev/null, stopping as `stop` says. With `unprivileged` (and the tests run
// as root) the child runs as "nobody", from a copy every user can reach.
TracedRun traceEqnet(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                     const std::optional<TraceStop>& stop, bool unprivileged = false);

} // namespace eqnet::testing

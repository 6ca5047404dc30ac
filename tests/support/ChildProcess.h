#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Running the built eqnet in a child process, for the tests that need more
// than runEqnet() of RunFolder.h: stdout and stderr as one stream, a hook in
// the child before exec, or the child under ptrace.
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
    std::string output; // standard output and error together
};

// Runs the built eqnet in `folder`, standard input from /dev/null;
// `inChild` runs in the child before exec.
Outcome runEqnetIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::function<void()>& inChild = {});

// A run of eqnet under ptrace, seen from the system call that creates the
// first temporary network file on.
struct TracedRun {
    bool traced = false;    // false when ptrace is not permitted
    std::vector<long> calls; // the numbers of the calls seen
    int status = 0;          // as waitpid gives it
};

// Runs the built eqnet in `folder` under ptrace, all its output to
// /dev/null. With `killAt`, the child is killed with SIGKILL at the entry of
// that call (0-based, counted as in TracedRun::calls).
TracedRun traceEqnet(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                     std::optional<std::size_t> killAt);

} // namespace eqnet::testing

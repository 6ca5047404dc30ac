#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace eqnet::testing {

// A fresh temporary folder, removed with everything in it at the end of the test.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names of every entry in the folder, sorted.
    std::vector<std::string> entries() const;
    // Copies the files of one example input set (under examples/) into the folder.
    void copyExample(const std::string& exampleName) const;

private:
    std::filesystem::path folder;
};

struct RunResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// How the child process is restricted.
struct ChildLimits {
    // Run as the unprivileged user "nobody" when the tests run as root, so
    // that file permissions apply.
    bool unprivileged = false;
    // Largest file the child may write, in bytes (RLIMIT_FSIZE); 0: no limit.
    unsigned long fileSizeLimit = 0;
    // Largest address space of the child, in bytes (RLIMIT_AS); 0: no limit.
    // Not for sanitized builds, whose shadow memory needs far more.
    unsigned long addressSpaceLimit = 0;
    // Most processes and threads of the child's user (RLIMIT_NPROC, set
    // after giving up root, which it does not bind); 0: no limit.
    unsigned long processLimit = 0;
};

// A copy of a program in a folder every user can reach (mode 0755 up from
// /tmp), made once per program and removed when the tests end: a build
// folder inside a private home cannot be run by "nobody".
std::string reachableCopy(const std::string& program);

// Runs a program with the given arguments in the folder, standard input
// from /dev/null, and collects its output and exit status.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& folder, const ChildLimits& limits = {});
// Runs the built eqnet.
RunResult runEqnet(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const ChildLimits& limits = {});

} // namespace eqnet::testing

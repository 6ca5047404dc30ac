/*
 * Gives each test a temporary folder of its own and runs programs in it as child processes,
 * returning their exit status and captured output. A run forks, sets up the child's working
 * directory, streams, limits and user in that order, and then executes the program. The parent
 * waits for the child before it reads and removes the two capture files. Copies of programs made
 * for unprivileged runs are shared by the whole test process and last until it exits.
 */
#include "RunFolder.h"

#include "ChildProcess.h"
#include "FileBytes.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace eqnet::testing {

namespace {

// Folders of the copies made by reachableCopy(), removed at exit.
class ReachableCopies {
public:
    ~ReachableCopies()
    {
        std::error_code ignored;
        for (const auto& folder : folders) {
            std::filesystem::remove_all(folder, ignored);
        }
    }
    std::map<std::string, std::string> copies;
    std::vector<std::filesystem::path> folders;
};

ReachableCopies& reachableCopies()
{
    static ReachableCopies copies;
    return copies;
}

} // namespace

// Copies each program once per test process; later calls with the same path get the first copy's
// path from the map.
std::string reachableCopy(const std::string& program)
{
    ReachableCopies& all = reachableCopies();
    if (const auto found = all.copies.find(program); found != all.copies.end()) {
        return found->second;
    }
    std::string pattern = "/tmp/eqnet-program-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a folder for a copy of " + program);
    }
    const std::filesystem::path folder = pattern;
    // Recorded before the copy is made, so the folder is still removed at exit if copy_file
    // throws.
    all.folders.push_back(folder);
    const std::filesystem::path copy = folder / std::filesystem::path(program).filename();
    std::filesystem::copy_file(program, copy);
    // mkdtemp makes the folder with mode 0700, which would keep another user from reaching the
    // program inside.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    return all.copies[program] = copy.string();
}

RunFolder::RunFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "eqnet-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    folder = pattern;
}

RunFolder::~RunFolder()
{
    std::error_code ignored;
    // A test may have taken the owner's write permission from the folder, and without it the
    // entries could not be removed. Both calls take an error code, since a destructor must not
    // throw.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(folder, ignored);
}

void RunFolder::write(const std::string& name, const std::string& content) const
{
    writeFileBytes(folder / name, content);
}

std::string RunFolder::read(const std::string& name) const
{
    return readFileBytes(folder / name);
}

bool RunFolder::exists(const std::string& name) const
{
    return std::filesystem::exists(folder / name);
}

std::vector<std::string> RunFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting lets tests compare the result with a plain
    // list. Names starting with a dot are included.
    std::sort(names.begin(), names.end());
    return names;
}

void RunFolder::copyExample(const std::string& exampleName) const
{
    const std::filesystem::path source = std::filesystem::path(EQNET_EXAMPLES_DIR) / exampleName;
    for (const char* name : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        std::filesystem::copy_file(source / name, folder / name, std::filesystem::copy_options::overwrite_existing);
    }
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& folder, const ChildLimits& limits)
{
    // Done before the fork, so that the copy is recorded in the parent and found again by later
    // runs.
    const std::string runnable = limits.unprivileged && ::geteuid() == 0 ? reachableCopy(program) : program;
    // The capture files lie beside the folder, so entries() does not list them: for
    // /tmp/eqnet-test-abc the output goes to /tmp/eqnet-test-abc.stdout. The names depend on the
    // folder alone, so it can take only one run at a time.
    const std::filesystem::path outPath = folder.parent_path() / (folder.filename().string() + ".stdout");
    const std::filesystem::path errPath = folder.parent_path() / (folder.filename().string() + ".stderr");
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        // Opened before the change of user below, because "nobody" may lack the right to create
        // files here; the open descriptors stay usable afterwards.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (limits.fileSizeLimit > 0) {
            // A write past the limit then fails with EFBIG instead of killing the child.
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit covers every file the child writes, the capture files too.
            const rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.addressSpaceLimit > 0) {
            const rlimit limit{limits.addressSpaceLimit, limits.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.unprivileged && ::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            // The group goes first: after setuid the process no longer has the right to change it.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(126);
            }
        }
        if (limits.processLimit > 0) {
            const rlimit limit{limits.processLimit, limits.processLimit};
            ::setrlimit(RLIMIT_NPROC, &limit);
            // LeakSanitizer checks at exit from a thread of its own, which
            // this limit does not allow.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
        }
        execProgram(runnable, arguments);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    // A signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFileBytes(outPath);
    result.err = readFileBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

RunResult runEqnet(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const ChildLimits& limits)
{
    return runProgram(EQNET_EXECUTABLE, arguments, folder, limits);
}

} // namespace eqnet::testing

// Faults of the run's surroundings through the built eqnet: another run in
// the folder, outputs and inputs that are not regular files, a console that
// cannot be written. Each row says how the run must end, what it must say
// and what the folder must hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FileBytes.h"
#include "RunFolder.h"
#include "SyntheticInput.h"
#include "format/NetworkFiles.h"

namespace eqnet {
namespace {

namespace fs = std::filesystem;
using testing::RunFolder;

constexpr int poreCount = 300;

void writeInputs(const fs::path& folder, int pores = poreCount)
{
    const robustness::SyntheticInput input = robustness::syntheticInput(pores, 2 * pores);
    testing::writeFileBytes(folder / "default.dat", input.parameters);
    testing::writeFileBytes(folder / "PoreData.txt", input.pores);
    testing::writeFileBytes(folder / "throatData.txt", input.throats);
}

struct Child {
    int exitStatus = -1; // -1 when a signal ended it
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs the built eqnet in `folder` with standard output and error in files
// and standard input from /dev/null; `inChild` may change that before exec.
Child runEqnet(const fs::path& folder, const std::vector<std::string>& arguments,
               const std::function<void()>& inChild = {})
{
    const RunFolder capture;
    const fs::path outPath = capture.path() / "out";
    const fs::path errPath = capture.path() / "err";
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::chdir(folder.c_str()) != 0 || in < 0 || out < 0 || err < 0) {
            ::_exit(127);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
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
    int status = 0;
    ::waitpid(child, &status, 0);
    Child result;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = testing::readFileBytes(outPath);
    result.err = testing::readFileBytes(errPath);
    return result;
}

std::string lastLine(const std::string& text)
{
    if (text.empty() || text.back() != '\n') {
        return "(no line end at the end: " + text + ")";
    }
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       text.size() - (start == std::string::npos ? 1 : start + 2));
}

// Name → bytes of each entry (folders and special files as a marker).
using FolderState = std::map<std::string, std::string>;

FolderState stateOf(const fs::path& folder)
{
    FolderState state;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        std::string content;
        if (fs::is_symlink(status)) {
            content = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        } else if (fs::is_directory(status)) {
            content = "<folder>";
        } else if (fs::is_regular_file(status)) {
            content = testing::readFileBytes(entry.path());
        } else {
            content = "<special>";
        }
        state[entry.path().filename().string()] = content;
    }
    return state;
}

std::string changes(const FolderState& before, const FolderState& after)
{
    std::string listed;
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        listed += found == after.end() ? " removed " + name + ";"
            : found->second != content ? " changed " + name + ";"
                                       : "";
    }
    for (const auto& [name, content] : after) {
        listed += before.count(name) == 0 ? " added " + name + ";" : "";
    }
    return listed;
}

// The network of the inputs with --seed 2, made once in a folder of its own.
const std::map<std::string, std::string>& newNetwork()
{
    static const std::map<std::string, std::string> files = [] {
        RunFolder folder;
        writeInputs(folder.path());
        const Child run = runEqnet(folder.path(), {"--seed", "2"});
        if (run.exitStatus != 0) {
            throw std::runtime_error("the clean run failed: " + run.out + run.err);
        }
        std::map<std::string, std::string> network;
        for (const char* name : networkFileNames) {
            network[name] = folder.read(name);
        }
        return network;
    }();
    return files;
}

enum class Ending {
    refused, // status 1, the folder exactly as before
    written, // status 0, the new network in place of the previous one
    writtenFail, // status 1, but the new network is written
};

struct FaultCase {
    const char* name;
    // Prepares the folder (inputs and the previous network are there); what
    // it returns is kept alive while eqnet runs.
    std::function<std::any(const fs::path& folder)> arrange;
    std::vector<std::string> arguments;
    Ending ending;
    // A part of the last line of standard output; empty: the normal transcript.
    std::string lastLinePart = {};
    // A part of standard error; empty: nothing on standard error.
    std::string errorPart = {};
    std::function<void()> inChild = {};
    // Further checks of the folder after the run; empty string when right.
    std::function<std::string(const fs::path& folder)> check = {};
    // Standard output goes elsewhere than the capture file (set by inChild).
    bool consoleLost = false;
    // Entries the run must remove (besides writing the new network).
    std::vector<std::string> removed = {};
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string previousContent(const std::string& name)
{
    return "previous network: " + name + "\n";
}

class RunFault : public ::testing::TestWithParam<FaultCase> { };

// Thrown by an arrangement that this machine cannot make.
struct Skip {
    std::string reason;
};

TEST_P(RunFault, EndsAsItMustAndLeavesOneNetwork)
{
    const FaultCase& c = GetParam();
    RunFolder folder;
    writeInputs(folder.path());
    for (const char* name : networkFileNames) {
        folder.write(name, previousContent(name));
    }
    std::any kept;
    try {
        kept = c.arrange ? c.arrange(folder.path()) : std::any();
    } catch (const Skip& skip) {
        GTEST_SKIP() << skip.reason;
    }
    const FolderState before = stateOf(folder.path());
    std::vector<std::string> arguments{"--seed", "2"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    const Child run = runEqnet(folder.path(), arguments, c.inChild);

    ASSERT_EQ(run.signal, 0) << run.out << run.err;
    EXPECT_EQ(run.exitStatus, c.ending == Ending::written ? 0 : 1) << run.out << run.err;
    if (c.consoleLost) {
        EXPECT_EQ(run.out, "");
    } else if (c.lastLinePart.empty()) {
        EXPECT_EQ(lastLine(run.out), "Equivalent network generation succesfully completed.") << run.out;
    } else {
        EXPECT_NE(lastLine(run.out).find(c.lastLinePart), std::string::npos) << run.out;
    }
    if (c.errorPart.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    FolderState after = stateOf(folder.path());
    if (c.ending == Ending::refused) {
        EXPECT_EQ(changes(before, after), "");
    } else {
        FolderState expected = before;
        for (const auto& [name, content] : newNetwork()) {
            expected[name] = content;
        }
        for (const std::string& name : c.removed) {
            expected.erase(name);
        }
        EXPECT_EQ(changes(expected, after), "");
    }
    if (c.check) {
        EXPECT_EQ(c.check(folder.path()), "");
    }
}

// Holds the lock of a set as a running eqnet does: flock on its lock file,
// exclusive as a writer, shared as a reader.
struct HeldLock {
    HeldLock(const fs::path& folder, const std::string& lockName, int operation)
        : descriptor(::open((folder / lockName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        if (descriptor < 0 || ::flock(descriptor, operation | LOCK_NB) != 0) {
            throw std::runtime_error("cannot hold the lock " + lockName);
        }
    }
    ~HeldLock()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    int descriptor;
};

const std::string networkLock = ".EqBerea_node1.dat.eqnet-lock";
const std::string inputLock = ".default.dat.eqnet-lock";

std::function<std::any(const fs::path&)> holding(const std::string& lockName, int operation)
{
    return [lockName, operation](const fs::path& folder) {
        return std::make_shared<HeldLock>(folder, lockName, operation);
    };
}

// A file outside the run's folder that a lock or journal must never reach.
fs::path victimOf(const fs::path& folder)
{
    return folder.parent_path() / (folder.filename().string() + "-victim");
}

const std::string victimContent = "the victim's own bytes\n";

std::any makeVictim(const fs::path& folder)
{
    testing::writeFileBytes(victimOf(folder), victimContent);
    return std::shared_ptr<fs::path>(new fs::path(victimOf(folder)), [](fs::path* held) {
        std::error_code ignored;
        fs::remove(*held, ignored);
        delete held;
    });
}

std::string victimIntact(const fs::path& folder)
{
    const fs::path victim = victimOf(folder);
    return fs::is_regular_file(fs::symlink_status(victim)) && testing::readFileBytes(victim) == victimContent
        ? std::string()
        : std::string("the file outside the folder was changed or removed");
}

// A file of the user "nobody" (needs root to give it away).
void giveToNobody(const fs::path& path)
{
    if (::geteuid() != 0) {
        throw Skip{"only root can give a file to another user"};
    }
    if (::lchown(path.c_str(), 65534, 65534) != 0) {
        throw Skip{std::string("chown failed: ") + std::strerror(errno)};
    }
}

std::any makeFifo(const fs::path& path)
{
    if (::mkfifo(path.c_str(), 0644) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    return {};
}

std::any makeLink(const fs::path& path, const fs::path& to)
{
    fs::create_symlink(to, path);
    return {};
}

// A device node like /dev/null (only root may make one).
std::any makeNullDevice(const fs::path& path)
{
    if (::geteuid() != 0) {
        throw Skip{"only root can make a device node"};
    }
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        throw Skip{std::string("mknod failed: ") + std::strerror(errno)};
    }
    return {};
}

// A bound Unix socket, for as long as the returned holder lives.
std::any makeSocket(const fs::path& path)
{
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket < 0 || path.string().size() >= sizeof address.sun_path) {
        throw Skip{"no Unix socket at " + path.string()};
    }
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw Skip{std::string("bind failed: ") + std::strerror(errno)};
    }
    return std::shared_ptr<int>(new int(socket), [](int* held) {
        ::close(*held);
        delete held;
    });
}

// As root, /dev is replaced for this test process (a private mount
// namespace, undone at the end of the case) by a folder holding a "null"
// device and a "stdout" link as the real one has, so that a run that
// wrongly replaced /dev/stdout would replace only the stand-in. Without
// root the real /dev is used: there such a run could not replace anything.
std::any standInDev(const fs::path& folder)
{
    if (::geteuid() != 0) {
        return {};
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw Skip{std::string("no private mount namespace: ") + std::strerror(errno)};
    }
    const fs::path dev = folder.parent_path() / (folder.filename().string() + "-dev");
    fs::create_directory(dev);
    makeNullDevice(dev / "null");
    fs::create_symlink("/proc/self/fd/1", dev / "stdout");
    fs::create_symlink("/proc/self/fd", dev / "fd");
    fs::create_directory(dev / "shm");
    if (::mount(dev.c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0) {
        throw Skip{std::string("bind mount over /dev failed: ") + std::strerror(errno)};
    }
    return std::shared_ptr<fs::path>(new fs::path(dev), [](fs::path* held) {
        ::umount2("/dev", MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(*held, ignored);
        delete held;
    });
}

// Standard output a pipe whose reader has gone, as in "eqnet | head -1".
void outputToAClosedPipe()
{
    int ends[2];
    if (::pipe(ends) != 0) {
        ::_exit(126);
    }
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
}

void outputToDevFull()
{
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) {
        ::_exit(126);
    }
    ::dup2(full, STDOUT_FILENO);
}

const std::string expectedRegular = "; expected a regular file to replace, or no file of that name";

// ---- crafted journals ----

const std::string journalName = ".EqBerea_node1.dat.eqnet-journal";
// eqnet's temporary name for node1 of a process that does not run.
const std::string payloadName = ".EqBerea_node1.dat.tmp4194303-0";

// One journal line as written (escapes included), with the identity of `identityOf`.
std::string journalLine(const std::string& target, const std::string& temporary, const std::string& kept,
                        const fs::path& identityOf)
{
    struct stat status { };
    ::lstat(identityOf.c_str(), &status);
    return "file\t" + target + "\t" + temporary + "\t" + kept + "\t" + std::to_string(status.st_dev) + "\t"
        + std::to_string(status.st_ino) + "\n";
}

std::string journalText(const std::string& lines)
{
    return "eqnet replacement journal 1\n" + lines + "end\n";
}

// A journal in the folder that would rename a payload file of the folder over
// `target` (as written in the journal), with the victim outside the folder.
std::function<std::any(const fs::path&)> journalNaming(std::function<std::string(const fs::path&)> target)
{
    return [target](const fs::path& folder) {
        auto victim = makeVictim(folder);
        testing::writeFileBytes(folder / payloadName, "the payload\n");
        testing::writeFileBytes(folder / journalName,
                                journalText(journalLine(target(folder), payloadName, "", folder / payloadName)));
        return victim;
    };
}

// A journal that would remove the victim: it names it with its own
// identity and no kept file, and a second file of the set is unknown, so
// the replacement would be undone by removing the "new" victim.
std::any journalRemovingTheVictim(const fs::path& folder)
{
    auto victim = makeVictim(folder);
    testing::writeFileBytes(folder / journalName,
                            journalText(journalLine(victimOf(folder).string(), payloadName, "", victimOf(folder))
                                        + journalLine("EqBerea_node2.dat", ".EqBerea_node2.dat.tmp4194303-0", "",
                                                      folder / "no such file")));
    return victim;
}

// A well-formed journal of the folder's own names, whose journal or payload
// then belongs to the user nobody.
std::function<std::any(const fs::path&)> journalOfNobody(bool journalToo)
{
    return [journalToo](const fs::path& folder) {
        auto made = journalNaming([](const fs::path&) { return std::string("EqBerea_node1.dat"); })(folder);
        giveToNobody(journalToo ? folder / journalName : folder / payloadName);
        return made;
    };
}

// The journal itself a link (symbolic or hard) to a journal outside the folder.
std::function<std::any(const fs::path&)> journalLinkedFromOutside(bool hard)
{
    return [hard](const fs::path& folder) {
        auto victim = makeVictim(folder);
        const fs::path outside = folder.parent_path() / (folder.filename().string() + "-journal");
        testing::writeFileBytes(folder / payloadName, "the payload\n");
        testing::writeFileBytes(outside,
                                journalText(journalLine("EqBerea_node1.dat", payloadName, "", folder / payloadName)));
        hard ? fs::create_hard_link(outside, folder / journalName) : fs::create_symlink(outside, folder / journalName);
        return std::make_shared<std::pair<std::any, std::shared_ptr<fs::path>>>(
            victim, std::shared_ptr<fs::path>(new fs::path(outside), [](fs::path* held) {
                std::error_code ignored;
                fs::remove(*held, ignored);
                delete held;
            }));
    };
}

const std::string journalRefused
    = "; expected a replacement journal of this user's eqnet runs naming files of its folder, or none";

const FaultCase cases[] = {
    // Locks per set: another run writing or reading this run's files, or
    // writing another set in the folder.
    {"AnotherRunWritesTheNetwork",
     holding(networkLock, LOCK_EX),
     {},
     Ending::refused,
     "/" + networkLock
         + ": another eqnet run is writing these files; expected one run at a time to replace a set of "
           "files (and none to read it meanwhile), try again when it has ended"},
    {"AnotherRunReadsTheNetwork",
     holding(networkLock, LOCK_SH),
     {},
     Ending::refused,
     "/" + networkLock + ": another eqnet run is reading these files"},
    {"AnotherRunReplacesTheInputs",
     holding(inputLock, LOCK_EX),
     {},
     Ending::refused,
     "/" + inputLock + ": another eqnet run is writing these files"},
    {"AnotherRunReadsTheInputs", holding(inputLock, LOCK_SH), {}, Ending::written},
    {"AnotherRunWritesAnotherPrefix", holding(".Other_node1.dat.eqnet-lock", LOCK_EX), {}, Ending::written},

    // Objects named like the lock are refused, never written through, never
    // an unlocked run.
    {"LockIsAFolder",
     [](const fs::path& f) {
         fs::create_directory(f / networkLock);
         return std::any();
     },
     {},
     Ending::refused,
     "/" + networkLock
         + ": this is a folder; expected eqnet's lock file (a regular file of this user "
           "with one name) or no file of that name"},
    {"LockIsALinkOutOfTheFolder",
     [](const fs::path& f) {
         auto victim = makeVictim(f);
         fs::create_symlink(victimOf(f), f / networkLock);
         return victim;
     },
     {},
     Ending::refused,
     "/" + networkLock + ": this is a symbolic link; expected eqnet's lock file",
     {},
     {},
     victimIntact},
    {"LockIsADanglingLink",
     [](const fs::path& f) { return makeLink(f / networkLock, victimOf(f)); },
     {},
     Ending::refused,
     "/" + networkLock + ": this is a symbolic link; expected eqnet's lock file",
     {},
     {},
     [](const fs::path& f) {
         return fs::exists(fs::symlink_status(victimOf(f))) ? std::string("the link's target was made") : std::string();
     }},
    {"LockIsAHardLink",
     [](const fs::path& f) {
         auto victim = makeVictim(f);
         fs::create_hard_link(victimOf(f), f / networkLock);
         return victim;
     },
     {},
     Ending::refused,
     "/" + networkLock + ": this file has 2 names (a hard link); expected eqnet's lock file",
     {},
     {},
     victimIntact},
    {"LockIsAFifo",
     [](const fs::path& f) { return makeFifo(f / networkLock); },
     {},
     Ending::refused,
     "/" + networkLock + ": this is a FIFO (named pipe); expected eqnet's lock file"},
    {"LockIsASocket",
     [](const fs::path& f) { return makeSocket(f / networkLock); },
     {},
     Ending::refused,
     "/" + networkLock + ": this is a socket; expected eqnet's lock file"},
    {"LockOfAnotherUser",
     [](const fs::path& f) {
         testing::writeFileBytes(f / networkLock, "");
         giveToNobody(f / networkLock);
         return std::any();
     },
     {},
     Ending::refused,
     "/" + networkLock + ": this file belongs to user 65534, not to this run's user 0"},
    {"InputLockIsAFolder",
     [](const fs::path& f) {
         fs::create_directory(f / inputLock);
         return std::any();
     },
     {},
     Ending::refused,
     "/" + inputLock + ": this is a folder; expected eqnet's lock file"},

    // Crafted journals: one line naming the journal, exit 1, nothing touched
    // in the folder or outside it.
    {"JournalNamesAnAbsolutePath",
     journalNaming([](const fs::path& f) { return victimOf(f).string(); }),
     {},
     Ending::refused,
     "/" + journalName + ": it names \"/",
     {},
     {},
     victimIntact},
    {"JournalNamesAParentPath",
     journalNaming([](const fs::path& f) { return "../" + victimOf(f).filename().string(); }),
     {},
     Ending::refused,
     "/" + journalName + ": it names \"../",
     {},
     {},
     victimIntact},
    {"JournalNamesAPathThroughALink",
     journalNaming([](const fs::path& f) {
         fs::create_symlink(f.parent_path(), f / "elsewhere");
         return "elsewhere/" + victimOf(f).filename().string();
     }),
     {},
     Ending::refused,
     "/" + journalName + ": it names \"elsewhere/",
     {},
     {},
     victimIntact},
    {"JournalNamesAnEncodedSlash",
     journalNaming([](const fs::path& f) { return "..%2F" + victimOf(f).filename().string(); }),
     {},
     Ending::refused,
     "/" + journalName + ": it names \"../",
     {},
     {},
     victimIntact},
    {"JournalNamesAnEncodedNewline",
     journalNaming([](const fs::path&) { return std::string("EqBerea_node1.dat%0A"); }),
     {},
     Ending::refused,
     "/" + journalName + ": it names \"EqBerea_node1.dat%0A\", which is not a plain name of its folder"
         + journalRefused,
     {},
     {},
     victimIntact},
    {"JournalWouldRemoveAFileOutside",
     journalRemovingTheVictim,
     {},
     Ending::refused,
     "/" + journalName + ": it names \"/",
     {},
     {},
     victimIntact},
    {"JournalOfAnotherUser",
     journalOfNobody(true),
     {},
     Ending::refused,
     "/" + journalName + ": it belongs to user 65534, not this run's user 0" + journalRefused,
     {},
     {},
     victimIntact},
    {"JournalNamesAFileOfAnotherUser",
     journalOfNobody(false),
     {},
     Ending::refused,
     "/" + journalName + ": its file " + payloadName + " belongs to user 65534, not this run's user 0",
     {},
     {},
     victimIntact},
    {"JournalIsALinkOutOfTheFolder",
     journalLinkedFromOutside(false),
     {},
     Ending::refused,
     "/" + journalName + ": it is a symbolic link" + journalRefused,
     {},
     {},
     victimIntact},
    {"JournalIsAHardLink",
     journalLinkedFromOutside(true),
     {},
     Ending::refused,
     "/" + journalName + ": it has 2 names (a hard link)" + journalRefused,
     {},
     {},
     victimIntact},

    // Stale temporaries: only the set's own, of the run's user, are removed.
    {"AnUnrelatedTemporaryStays",
     [](const fs::path& f) {
         testing::writeFileBytes(f / ".notes.txt.tmp4194303-1", "a user's notes\n");
         return std::any();
     },
     {},
     Ending::written},
    {"AStaleTemporaryOfTheSetGoes",
     [](const fs::path& f) {
         testing::writeFileBytes(f / payloadName, "left by a killed run\n");
         testing::writeFileBytes(f / (payloadName + ".old"), "left by a killed run\n");
         return std::any();
     },
     {},
     Ending::written,
     "",
     {},
     {},
     {},
     false,
     {payloadName, payloadName + ".old"}},
    {"AStaleTemporaryOfAnotherUserStays",
     [](const fs::path& f) {
         testing::writeFileBytes(f / payloadName, "another user's file\n");
         giveToNobody(f / payloadName);
         return std::any();
     },
     {},
     Ending::written},

    // Outputs that are not regular files are refused before the run.
    {"JsonReportToADeviceNode",
     [](const fs::path& f) { return makeNullDevice(f / "null"); },
     {"--report-json", "null"},
     Ending::refused,
     "--report-json \"null\": this is a character device" + expectedRegular},
    {"JsonReportToALinkToDevNull",
     [](const fs::path& f) { return makeLink(f / "r.json", "/dev/null"); },
     {"--report-json", "r.json"},
     Ending::refused,
     "--report-json \"r.json\": this is a symbolic link to a character device" + expectedRegular},
    {"JsonReportToAFifo",
     [](const fs::path& f) { return makeFifo(f / "r.json"); },
     {"--report-json", "r.json"},
     Ending::refused,
     "--report-json \"r.json\": this is a FIFO (named pipe)" + expectedRegular},
    {"JsonReportToASocket",
     [](const fs::path& f) { return makeSocket(f / "r.json"); },
     {"--report-json", "r.json"},
     Ending::refused,
     "--report-json \"r.json\": this is a socket" + expectedRegular},
    {"JsonReportToDevStdout",
     standInDev,
     {"--report-json", "/dev/stdout"},
     Ending::refused,
     "--report-json \"/dev/stdout\": this is a name in /dev" + expectedRegular},
    {"JsonReportToDevNull",
     standInDev,
     {"--report-json", "/dev/null"},
     Ending::refused,
     "--report-json \"/dev/null\": this is a name in /dev" + expectedRegular},
    {"JsonReportToDevFd",
     standInDev,
     {"--report-json", "/dev/fd/1"},
     Ending::refused,
     "--report-json \"/dev/fd/1\": this is a name in /proc" + expectedRegular},
    // A folder for files below /dev is not /dev.
    {"JsonReportInDevShm",
     [](const fs::path& f) {
         if (::geteuid() != 0) {
             throw Skip{"only the stand-in /dev of root may be written to"};
         }
         return standInDev(f);
     },
     {"--report-json", "/dev/shm/r.json"},
     Ending::written,
     "",
     {},
     {},
     [](const fs::path&) {
         return fs::exists("/dev/shm/r.json") ? std::string() : std::string("no /dev/shm/r.json in the stand-in /dev");
     }},
    {"NetworkFileIsAFifo",
     [](const fs::path& f) {
         fs::remove(f / "EqBerea_node2.dat");
         return makeFifo(f / "EqBerea_node2.dat");
     },
     {},
     Ending::refused,
     "EqBerea_node2.dat: this is a FIFO (named pipe)" + expectedRegular},
    {"NetworkFileIsAFolder",
     [](const fs::path& f) {
         fs::remove(f / "EqBerea_link1.dat");
         fs::create_directory(f / "EqBerea_link1.dat");
         return std::any();
     },
     {},
     Ending::refused,
     "EqBerea_link1.dat: this is a folder" + expectedRegular},
    {"NetworkFileLinksToDevNull",
     [](const fs::path& f) {
         fs::remove(f / "EqBerea_link2.dat");
         return makeLink(f / "EqBerea_link2.dat", "/dev/null");
     },
     {},
     Ending::refused,
     "EqBerea_link2.dat: this is a symbolic link to a character device" + expectedRegular},
    {"VtkFileIsAFifo",
     [](const fs::path& f) { return makeFifo(f / "EqBerea.vtp"); },
     {"--vtk"},
     Ending::refused,
     "EqBerea.vtp: this is a FIFO (named pipe)" + expectedRegular},
    // A link to a regular file is replaced as a link; the file it named stays.
    {"NetworkFileLinksToARegularFile",
     [](const fs::path& f) {
         testing::writeFileBytes(f / "elsewhere.dat", "the user's own file\n");
         fs::remove(f / "EqBerea_node1.dat");
         return makeLink(f / "EqBerea_node1.dat", "elsewhere.dat");
     },
     {},
     Ending::written},
    // A console that cannot be written does not stop the files from being written.
    {"ConsoleReaderGone",
     {},
     {},
     Ending::writtenFail,
     {},
     "eqnet: standard output could not be written (Broken pipe); the run was complete and wrote its files",
     outputToAClosedPipe,
     {},
     true},
    {"ConsoleOnAFullDisk",
     {},
     {},
     Ending::writtenFail,
     {},
     "eqnet: standard output could not be written (No space left on device); the run was complete and wrote its files",
     outputToDevFull,
     {},
     true},
    {"ConsoleClosed",
     {},
     {},
     Ending::writtenFail,
     {},
     "eqnet: standard output could not be written (Bad file descriptor); the run was complete and wrote its files",
     [] { ::close(STDOUT_FILENO); },
     {},
     true},
    {"ConsoleOnAFullDiskAndTheRunFails",
     [](const fs::path& f) {
         testing::writeFileBytes(f / "default.dat", "a b c\n");
         return std::any();
     },
     {},
     Ending::refused,
     {},
     "eqnet: standard output could not be written (No space left on device); the run failed: default.dat, token 4 "
     "(label): "
     "expected 12 tokens",
     outputToDevFull,
     {},
     true},
    {"JsonReportToStandardOutput",
     {},
     {"--report-json", "-"},
     Ending::written,
     "}",
     {},
     {},
     [](const fs::path& f) {
         return fs::exists(f / "-") ? std::string("a file named \"-\" was written") : std::string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunFault, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(InterruptedStatistics, ARunFinishesTheReplacementOfItsInputsBeforeItReadsThem)
{
    // An "eqnet statistics" killed between its renames: default.dat is the
    // new one, PoreData.txt and throatData.txt are still the old ones, the
    // new ones under their temporary names, and the journal of the set says
    // so. A generating run there reads the whole new set, not the mix.
    RunFolder folder;
    writeInputs(folder.path());
    const std::string journal = ".default.dat.eqnet-journal";
    std::string lines = journalLine("default.dat", ".default.dat.tmp4194303-0", "", folder.path() / "default.dat");
    for (const char* name : {"PoreData.txt", "throatData.txt"}) {
        const std::string temporary = std::string(".") + name + ".tmp4194303-0";
        fs::rename(folder.path() / name, folder.path() / temporary);
        lines += journalLine(name, temporary, "", folder.path() / temporary);
    }
    const robustness::SyntheticInput previous = robustness::syntheticInput(poreCount / 2, poreCount);
    testing::writeFileBytes(folder.path() / "PoreData.txt", previous.pores);
    testing::writeFileBytes(folder.path() / "throatData.txt", previous.throats);
    testing::writeFileBytes(folder.path() / journal, journalText(lines));

    const Child run = runEqnet(folder.path(), {"--seed", "2"});

    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (const auto& [name, content] : newNetwork()) {
        EXPECT_EQ(folder.read(name), content) << name;
    }
    RunFolder clean;
    writeInputs(clean.path());
    for (const char* name : {"default.dat", "PoreData.txt", "throatData.txt"}) {
        EXPECT_EQ(folder.read(name), clean.read(name)) << name;
    }
    EXPECT_EQ(folder.entries().size(), 7u) << "the temporaries and the journal are gone";
}

TEST(ConcurrentRuns, EndWithTheWholeNetworkOfOneRunThatSucceeded)
{
    // Runs of 3000 pores take some tens of milliseconds, so runs started
    // together overlap. Whatever the overlap, each either writes or is
    // refused, and the folder ends with one successful run's set.
    constexpr int pores = 3000;
    constexpr int runs = 6;
    std::vector<std::map<std::string, std::string>> networks(runs);
    for (int k = 0; k < runs; ++k) {
        RunFolder alone;
        writeInputs(alone.path(), pores);
        ASSERT_EQ(runEqnet(alone.path(), {"--seed", std::to_string(10 + k)}).exitStatus, 0);
        for (const char* name : networkFileNames) {
            networks[static_cast<std::size_t>(k)][name] = alone.read(name);
        }
    }
    for (int round = 0; round < 5; ++round) {
        RunFolder folder;
        writeInputs(folder.path(), pores);
        std::vector<pid_t> children;
        for (int k = 0; k < runs; ++k) {
            const pid_t child = ::fork();
            if (child == 0) {
                const int nothing = ::open("/dev/null", O_RDWR);
                if (nothing < 0 || ::chdir(folder.path().c_str()) != 0) {
                    ::_exit(127);
                }
                ::dup2(nothing, STDIN_FILENO);
                ::dup2(nothing, STDOUT_FILENO);
                ::dup2(nothing, STDERR_FILENO);
                const std::string seed = std::to_string(10 + k);
                ::execl(EQNET_EXECUTABLE, EQNET_EXECUTABLE, "--seed", seed.c_str(), nullptr);
                ::_exit(127);
            }
            children.push_back(child);
        }
        std::vector<bool> succeeded;
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)) << status;
            succeeded.push_back(WEXITSTATUS(status) == 0);
        }
        std::map<std::string, std::string> found;
        for (const char* name : networkFileNames) {
            found[name] = folder.read(name);
        }
        bool oneRunsSet = false;
        for (int k = 0; k < runs; ++k) {
            oneRunsSet = oneRunsSet
                || (succeeded[static_cast<std::size_t>(k)] && found == networks[static_cast<std::size_t>(k)]);
        }
        EXPECT_TRUE(oneRunsSet) << "round " << round << ": the files are not the set of one run that succeeded";
        EXPECT_EQ(folder.entries().size(), 7u) << "round " << round << ": more than the inputs and the network";
    }
}

} // namespace
} // namespace eqnet

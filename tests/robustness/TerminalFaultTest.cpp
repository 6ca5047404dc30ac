// The final key wait on a terminal (a pseudo-terminal the test holds): each
// row says how the wait is ended or avoided, and checks that the run ends as
// it must, promptly, and leaves the terminal as it found it (echo and line
// editing on).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "FileBytes.h"
#include "RunFolder.h"
#include "SyntheticInput.h"

namespace eqnet {
namespace {

namespace fs = std::filesystem;
using testing::RunFolder;
using Clock = std::chrono::steady_clock;

constexpr const char* prompt = "Press any key to continue . . .";

enum class Where {
    foreground, // standard input and output the terminal, in its foreground
    background, // the same, in a background process group (SIGTTIN, SIGTTOU ignored)
    outputToFile, // standard input the terminal, standard output a file
    foregroundNoHangup, // foreground, SIGHUP ignored (as under nohup)
};

enum class Answer {
    none, // nothing is sent
    key, // a key press
    interrupt, // Ctrl-C
    quit, // Ctrl-backslash
    terminate, // SIGTERM from outside
    hangUp, // the terminal goes away
};

struct TerminalCase {
    const char* name;
    Where where;
    Answer answer;
    // How the run must end: the signal, or 0 for an exit with `exitStatus`.
    int endingSignal;
    bool promptShown;
    int exitStatus = 0;
    bool noWait = false; // the run is given --no-wait
};

void PrintTo(const TerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Terminal {
    int master = -1;
    std::string slaveName;
};

Terminal openTerminal()
{
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0) {
        return {};
    }
    terminal.slaveName = ::ptsname(terminal.master);
    return terminal;
}

// In the child: a new session whose controlling terminal is the slave.
void attachTo(const Terminal& terminal, Where where, const fs::path& log)
{
    ::setsid();
    const int slave = ::open(terminal.slaveName.c_str(), O_RDWR);
    if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
        ::_exit(125);
    }
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    if (where == Where::outputToFile) {
        const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, STDOUT_FILENO);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (where == Where::foregroundNoHangup) {
        ::signal(SIGHUP, SIG_IGN);
    }
}

// Types one character at the terminal.
void send(int master, const char* character)
{
    [[maybe_unused]] const ssize_t sent = ::write(master, character, 1);
}

class TerminalFault : public ::testing::TestWithParam<TerminalCase> { };

TEST_P(TerminalFault, TheWaitEndsAndTheTerminalIsRestored)
{
    const TerminalCase& c = GetParam();
    RunFolder folder;
    const robustness::SyntheticInput input = robustness::syntheticInput(40, 80);
    folder.write("default.dat", input.parameters);
    folder.write("PoreData.txt", input.pores);
    folder.write("throatData.txt", input.throats);
    Terminal terminal = openTerminal();
    if (terminal.master < 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.master, &before), 0);
    const fs::path log = folder.path() / "log.txt";

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.path().c_str()) != 0) {
            ::_exit(127);
        }
        attachTo(terminal, c.where, log);
        if (c.where == Where::background) {
            // The session leader stays in the foreground and waits; the run
            // is a child of it in a process group of its own.
            const pid_t run = ::fork();
            if (run != 0) {
                int status = 0;
                ::waitpid(run, &status, 0);
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
            }
            ::setpgid(0, 0);
            ::signal(SIGTTIN, SIG_IGN);
            ::signal(SIGTTOU, SIG_IGN);
        }
        ::execl(EQNET_EXECUTABLE, EQNET_EXECUTABLE, "--seed", "1", c.noWait ? "--no-wait" : nullptr, nullptr);
        ::_exit(127);
    }

    // Reads what the terminal shows until the child ends or time is up,
    // answering once the prompt is there (or at once when none may come).
    std::string shown;
    bool answered = false;
    int status = 0;
    bool ended = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!ended && Clock::now() < deadline) {
        pollfd wanted{terminal.master, POLLIN, 0};
        if (terminal.master >= 0 && ::poll(&wanted, 1, 20) > 0 && (wanted.revents & POLLIN) != 0) {
            char chunk[512];
            const ssize_t got = ::read(terminal.master, chunk, sizeof chunk);
            shown.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        } else if (terminal.master < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!answered && (shown.find(prompt) != std::string::npos || !c.promptShown)) {
            answered = true;
            switch (c.answer) {
            case Answer::key:
                send(terminal.master, "x");
                break;
            case Answer::interrupt:
                send(terminal.master, "\x03");
                break;
            case Answer::quit:
                send(terminal.master, "\x1c");
                break;
            case Answer::terminate:
                ::kill(child, SIGTERM);
                break;
            case Answer::hangUp:
                ::close(terminal.master);
                terminal.master = -1;
                break;
            case Answer::none:
                break;
            }
        }
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    // A run that did not wait may end before the test has read all it wrote:
    // what is still in the terminal is read before it is judged.
    while (ended && terminal.master >= 0) {
        pollfd wanted{terminal.master, POLLIN, 0};
        if (::poll(&wanted, 1, 100) <= 0 || (wanted.revents & POLLIN) == 0) {
            break;
        }
        char chunk[512];
        const ssize_t got = ::read(terminal.master, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the run did not end within 10 s; the terminal showed:\n" << shown;
    }

    if (c.endingSignal == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.endingSignal);
    }
    const std::string written = shown + (c.where == Where::outputToFile ? testing::readFileBytes(log) : "");
    EXPECT_EQ(written.find(prompt) != std::string::npos, c.promptShown) << written;
    EXPECT_NE(written.find("Equivalent network generation succesfully completed."), std::string::npos) << written;
    // A default run watched on a terminal points to --representative once.
    const auto note = shown.find("--representative does");
    EXPECT_NE(note, std::string::npos) << shown;
    EXPECT_EQ(shown.find("--representative does", note + 1), std::string::npos) << shown;
    if (terminal.master >= 0) {
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal.master, &after), 0);
        EXPECT_EQ(after.c_lflag & (ECHO | ICANON), before.c_lflag & (ECHO | ICANON)) << "echo or line editing left off";
        ::close(terminal.master);
    }
}

const TerminalCase cases[] = {
    {"KeyPress", Where::foreground, Answer::key, 0, true},
    {"CtrlC", Where::foreground, Answer::interrupt, SIGINT, true},
    {"CtrlBackslash", Where::foreground, Answer::quit, SIGQUIT, true},
    {"Sigterm", Where::foreground, Answer::terminate, SIGTERM, true},
    // The terminal is gone but SIGHUP is ignored: reading fails, which ends
    // the wait; the console cannot be written any more, so the status is 1.
    {"HangUpUnderNohup", Where::foregroundNoHangup, Answer::hangUp, 0, true, 1},
    // No one can answer a background process; its read would fail with EIO.
    {"BackgroundProcessGroup", Where::background, Answer::none, 0, false},
    // "eqnet > log.txt": the prompt would go into the file, unseen.
    {"OutputToAFile", Where::outputToFile, Answer::none, 0, false},
    // Someone could answer, but the run was told not to wait.
    {"NoWaitOnATerminal", Where::foreground, Answer::none, 0, false, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, TerminalFault, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<TerminalCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace eqnet

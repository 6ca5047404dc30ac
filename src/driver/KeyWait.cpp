#include "driver/KeyWait.h"

#include <atomic>
#include <cerrno>
#include <ostream>
#include <termios.h>
#include <unistd.h>

#include "storage/SignalCleanup.h"

namespace eqnet {

namespace {

// The settings a signal that ends the wait puts back (read by the handler:
// plain static storage and a lock-free flag).
std::atomic<bool> terminalSaved{false};
termios savedTerminal{};

void restoreTerminal()
{
    if (terminalSaved.load()) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
}

// Someone can see the prompt and answer it: standard input and output are
// terminals and this process is in the foreground of its terminal (a
// background process that read it would be stopped or get EIO).
bool someoneCanAnswer()
{
    return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDOUT_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

} // namespace

void waitForKey(std::ostream& console)
{
    if (!someoneCanAnswer()) {
        return;
    }
    console << "Press any key to continue . . ." << std::flush;
    termios saved{};
    const bool haveTerminalSettings = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminalSettings) {
        // A signal that ends the wait puts these settings back.
        terminalSaved.store(false);
        savedTerminal = saved;
        terminalSaved.store(true);
        signalCleanup::onEnd(restoreTerminal);
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    // One key, the end of the input or a read error (a terminal gone) ends
    // the wait; only an interrupted read is tried again.
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) { }
    if (haveTerminalSettings) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        terminalSaved.store(false);
    }
    console << '\n' << std::flush;
}

} // namespace eqnet

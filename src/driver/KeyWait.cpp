#include "driver/KeyWait.h"

#include <ostream>
#include <termios.h>
#include <unistd.h>

namespace eqnet {

void waitForKey(std::ostream& console)
{
    if (::isatty(STDIN_FILENO) == 0) {
        return;
    }
    console << "Press any key to continue . . ." << std::flush;
    termios saved{};
    const bool haveTerminalSettings = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminalSettings) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0) {
        // retry when interrupted
    }
    if (haveTerminalSettings) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    console << '\n' << std::flush;
}

} // namespace eqnet

/*
 * Builds the hidden names of files made beside a target and reads the process id back out of such
 * a name, so that a caller can ask processRuns() whether its maker is still alive.
 */
#include "storage/TemporaryNames.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace eqnet {

namespace {

bool allDigits(std::string_view digits)
{
    // At most nine digits, so the value is no more than 999999999: std::stol cannot throw and the
    // cast to pid_t loses nothing.
    return !digits.empty() && digits.size() < 10 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::string temporaryName(const std::string& name, int attempt)
{
    std::string temporary = name.starts_with('.') ? "" : ".";
    temporary += name;
    temporary += ".tmp";
    temporary += std::to_string(::getpid());
    temporary += '-';
    temporary += std::to_string(attempt);
    return temporary;
}

std::string keptName(const std::string& temporary)
{
    return temporary + ".old";
}

std::optional<pid_t> temporaryProcessOf(std::string_view entry, const std::string& name)
{
    const std::string start = (name.starts_with('.') ? "" : ".") + name + ".tmp";
    if (name.empty() || !entry.starts_with(start)) {
        return std::nullopt;
    }
    entry.remove_prefix(start.size());
    if (entry.ends_with(".old")) {
        entry.remove_suffix(4);
    }
    // For the name "a.txt", ".a.txt.tmp812-3.old" is "812-3" by now, and gives 812.
    const std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos || !allDigits(entry.substr(0, dash)) || !allDigits(entry.substr(dash + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dash))));
}

bool processRuns(pid_t pid)
{
    // Signal 0 delivers nothing; kill() only checks that the process exists.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace eqnet

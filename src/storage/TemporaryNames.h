#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace eqnet {

// The hidden names the storage layer gives the files it makes beside a
// file NAME of a set: ".NAME.tmpPID-N" for the `attempt`-th try of process
// PID at a new NAME, and that with ".old" for the previous NAME kept while
// a set is replaced (a NAME starting with '.' takes no second dot).
std::string temporaryName(const std::string& name, int attempt);
std::string keptName(const std::string& temporary);

// PID if `entry` is a temporary or kept name of that pattern for `name`
// (of any process and attempt); nothing for any other entry.
std::optional<pid_t> temporaryProcessOf(std::string_view entry, const std::string& name);

// True if the process may still be running (it exists, or it is another
// user's and cannot be asked).
bool processRuns(pid_t pid);

} // namespace eqnet

#pragma once

#include <filesystem>
#include <string>

namespace eqnet {

// A FileError "NAME: this is KIND; expected ..." when an output's target
// exists and is not a regular file (a folder, FIFO, device or socket, also
// behind a symbolic link), which a finished run would otherwise replace by a
// regular file; also any name in the folder /dev or below /proc or /sys. A
// symbolic link to a regular file, or a dangling one, is replaced as a link.
void refuseNonRegularTarget(const std::filesystem::path& target, const std::string& shownName);

// The same check for the four network files PREFIX_node1.dat ... (`prefix`
// may hold a folder).
void checkNetworkTargets(const std::filesystem::path& prefix);

} // namespace eqnet

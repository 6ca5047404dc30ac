#pragma once

#include <filesystem>
#include <string>

namespace eqnet {

// An output of a command that reads the network PREFIX_*.dat: a file in an
// existing folder, not a special file and none of the network's own files.
// `option` names it in the error ("--json \"x\""); `what` says what it holds.
void checkFigureTarget(const std::filesystem::path& target, const std::filesystem::path& prefix,
                       const std::string& option, const char* what);

} // namespace eqnet

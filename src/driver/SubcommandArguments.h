#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eqnet {

// "--name" or "--name=VALUE".
bool isOption(std::string_view argument, std::string_view name);

// The value of "--name VALUE" or "--name=VALUE" at argv[k]; moves k past it.
// Nothing when "--name" is the last argument.
std::optional<std::string_view> optionValue(int argc, const char* const* argv, int& k, std::string_view name);

// An output of a command that reads the network PREFIX_*.dat: a file in an
// existing folder, not a special file and none of the network's own files.
// `option` names it in the error ("--json \"x\""); `what` says what it holds.
void checkFigureTarget(const std::filesystem::path& target, const std::filesystem::path& prefix,
                       const std::string& option, const char* what);

} // namespace eqnet

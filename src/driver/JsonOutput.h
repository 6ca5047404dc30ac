#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace eqnet {

// The figures' JSON file (--json FILE) of a command that reads networks:
// a file in an existing folder, not a special file, and none of the four
// files of the networks `prefixes`. Otherwise a RunError naming it.
void checkJsonTarget(const std::filesystem::path& target, std::initializer_list<std::filesystem::path> prefixes);

// Writes the figures' JSON file in one replacement; a failure is a RunError
// and leaves the file as it was.
void writeJson(const std::filesystem::path& target, const std::string& text);

} // namespace eqnet

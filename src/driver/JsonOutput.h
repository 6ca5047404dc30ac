#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace eqnet {

// The figures' JSON file (--json FILE) of a command that reads networks:
// a file in an existing folder, not a special file, and none of the four
// files of the networks `prefixes`. Otherwise a RunError naming it.
void checkJsonTarget(const std::filesystem::path& target, std::initializer_list<std::filesystem::path> prefixes);

class AtomicFileSet;

// Checks an output file (--vtk FILE) as checkJsonTarget does; `option`
// names it in the error.
void checkOutputTarget(const std::filesystem::path& target, std::initializer_list<std::filesystem::path> prefixes,
                       const char* option);

// Adds the figures' JSON file to the set, which replaces its files together
// at commit; a failure is a RunError.
void addJson(AtomicFileSet& files, const std::filesystem::path& target, const std::string& text);

// The JSON file alone, in one replacement; a failure is a RunError and
// leaves the file as it was.
void writeJson(const std::filesystem::path& target, const std::string& text);

} // namespace eqnet

#pragma once

#include <filesystem>
#include <string>

namespace eqnet {

class FileSink;

// Adds the figures' JSON file to the set, which replaces its files together
// at commit; a failure is a RunError. (checkFigureTarget checks the target
// before.)
void addJson(FileSink& files, const std::filesystem::path& target, const std::string& text);

// The JSON file alone, in one replacement of its own (claimed, see
// storage/Transaction.h); a failure is a RunError and leaves the file as it was.
void writeJson(const std::filesystem::path& target, const std::string& text);

} // namespace eqnet

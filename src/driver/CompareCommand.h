#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace eqnet {

// eqnet compare A B [--json FILE]
struct CompareCommandOptions {
    bool showHelp = false;
    // Each a network (a prefix, a folder holding one network, or one of its
    // four files) or a folder of statistics files without a network.
    std::filesystem::path first;
    std::filesystem::path second;
    std::optional<std::filesystem::path> jsonPath;
};

// Parses the arguments after "compare". A usage error leaves a one-line
// reason in `error` and returns nothing.
std::optional<CompareCommandOptions> parseCompareCommandLine(int argc, const char* const* argv, std::string& error);

std::string compareUsageText();

// Reads both sides, prints the comparison and writes the JSON file. Returns
// 0, or 1 after an error, which is one line on `out`; the JSON file is then
// left as it was.
int runCompareCommand(const CompareCommandOptions& options, std::ostream& out);

} // namespace eqnet

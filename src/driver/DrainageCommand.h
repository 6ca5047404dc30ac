#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "flow/DrainageOptions.h"

namespace eqnet {

// eqnet drainage [PREFIX] [--json FILE] [--table FILE] [--svg FILE] [--events FILE] [--contact-angle DEG]
//                [--tension N_PER_M] [--max-pc PA] [--sw-step X]
struct DrainageCommandOptions {
    bool showHelp = false;
    std::filesystem::path prefix{"EqBerea"};
    std::optional<std::filesystem::path> jsonPath;
    std::optional<std::filesystem::path> tablePath;
    std::optional<std::filesystem::path> svgPath;
    std::optional<std::filesystem::path> eventsPath;
    DrainageOptions drainage;
};

// Parses the arguments after "drainage". A usage error leaves a one-line
// reason in `error` and returns nothing.
std::optional<DrainageCommandOptions> parseDrainageCommandLine(int argc, const char* const* argv, std::string& error);

std::string drainageUsageText();

// Reads the network, drains it, prints the curve and writes the files
// asked for, all of them or none. Returns the exit status: 0, or 1 after an
// error, which is one line on `out`.
int runDrainageCommand(const DrainageCommandOptions& options, std::ostream& out);

} // namespace eqnet

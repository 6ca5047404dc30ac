#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace eqnet {

struct CommandLineOptions {
    bool showHelp = false;
    bool showVersion = false;
    std::optional<std::uint32_t> seed;
};

// Parses the arguments after the program name. An unknown or malformed
// argument leaves a one-line reason in `error` and returns nothing.
std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::string& error);

std::string usageText();

} // namespace eqnet

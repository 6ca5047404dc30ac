#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "flow/FlowOptions.h"

namespace eqnet {

// eqnet flow [PREFIX] [--json FILE] [--water-resistivity X] [--clay-resistivity X]
struct FlowCommandOptions {
    bool showHelp = false;
    // The network PREFIX_node1.dat ... PREFIX_link2.dat.
    std::filesystem::path prefix{"EqBerea"};
    std::optional<std::filesystem::path> jsonPath;
    FlowOptions flow;
};

// Parses the arguments after "flow". A usage error leaves a one-line reason
// in `error` and returns nothing.
std::optional<FlowCommandOptions> parseFlowCommandLine(int argc, const char* const* argv, std::string& error);

std::string flowUsageText();

// Reads the network, solves the flow, prints the figures and writes the
// JSON file. Returns the exit status: 0, or 1 after an error, which is one
// line on `out`; the JSON file is then left as it was.
int runFlowCommand(const FlowCommandOptions& options, std::ostream& out);

} // namespace eqnet

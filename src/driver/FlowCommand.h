#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "flow/FlowOptions.h"

namespace eqnet {

// eqnet flow [PREFIX] [--axis A] [--json FILE] [--report] [--vtk FILE] [--water-resistivity X] [--clay-resistivity X]
struct FlowCommandOptions {
    bool showHelp = false;
    // The network PREFIX_node1.dat ... PREFIX_link2.dat.
    std::filesystem::path prefix{"EqBerea"};
    std::optional<std::filesystem::path> jsonPath;
    FlowOptions flow;
    // The run report of the network (--report), and the network as a VTK
    // PolyData file (--vtk FILE).
    bool report = false;
    std::optional<std::filesystem::path> vtkPath;
    // The axes to solve along (--axis x|y|z|all), x by default.
    std::vector<FlowAxis> axes{FlowAxis::x};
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

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flow/FlowOptions.h"
#include "network/ModelOptions.h"

namespace eqnet {

// The options of a generating run.
struct CommandLineOptions {
    bool showHelp = false;
    bool showVersion = false;
    // No key wait at the end of the run (--no-wait).
    bool noWait = false;
    std::optional<std::uint32_t> seed;
    // Opt-in outputs: the report after the run (--report), the same figures
    // as JSON (--report-json FILE) and PREFIX.vtp (--vtk).
    bool report = false;
    std::optional<std::filesystem::path> reportJsonPath;
    bool vtk = false;
    // Where the run reads its inputs and writes its files (--dir), and the
    // name the network files and the VTK file start with (--prefix).
    std::filesystem::path folder{"."};
    // Where the network files and the VTK file go instead (--out).
    std::optional<std::filesystem::path> outFolder;
    std::string prefix = "EqBerea";
    // Solve the flow through the network just made (--flow), with these
    // resistivities (--water-resistivity, --clay-resistivity).
    bool flow = false;
    FlowOptions flowOptions;
    // The axes of that flow (--axis x|y|z|all; x by default).
    std::vector<FlowAxis> flowAxes{FlowAxis::x};
    // Drain the network just made (--drainage), with the drainage defaults
    // and the clay resistivity above.
    bool drainage = false;
    // Worker threads (--threads); 0 takes the cores available. No result
    // depends on it.
    unsigned threads = 0;
    // The model's choices: each its own flag, --representative all of them;
    // --clay-fraction X sets the clay share (also over --representative's 0).
    ModelOptions model;
};

// Parses the arguments after the program name. An unknown or malformed
// argument leaves a one-line reason, ending in the usage line, in `error`
// and returns nothing.
std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::string& error);

std::string usageText();

} // namespace eqnet

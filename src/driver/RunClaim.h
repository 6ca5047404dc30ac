#pragma once

#include <filesystem>
#include <vector>

#include "driver/CommandLine.h"

namespace eqnet {

// The folder the network files of a run go to (--out, else --dir) and the
// path their names start with.
std::filesystem::path outputFolderOf(const CommandLineOptions& options);
std::filesystem::path networkPrefixOf(const CommandLineOptions& options);

// The files a run replaces: the four network files, then the VTK file and
// the JSON report when asked for.
std::vector<std::filesystem::path> runTargets(const CommandLineOptions& options);
// The statistics files it reads (default.dat first, which names their lock).
std::vector<std::filesystem::path> runInputs(const CommandLineOptions& options);

} // namespace eqnet

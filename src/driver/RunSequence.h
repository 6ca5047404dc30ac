#pragma once

#include <filesystem>
#include <iosfwd>

#include "driver/CommandLine.h"

namespace eqnet {

// One whole run in the given folder: banner, "default.dat", the generation
// run, the final key wait. Returns the exit status: 0 after a complete run,
// 1 after a failure, which is reported as one console line.
int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console,
                         const std::filesystem::path& folder = ".");

} // namespace eqnet

#pragma once

#include <iosfwd>

#include "driver/CommandLine.h"

namespace eqnet {

// One whole generating run in the options' folder: banner, "default.dat",
// the statistics, the network, its files, the final key wait. Returns the
// exit status: 0 after a complete run, 1 after a failure, which is reported
// as one console line.
int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console);
// The same with a stream for the second line of a failure with a file: its
// name, folder and the system's reason (standard error above).
int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console, std::ostream& errors);

} // namespace eqnet

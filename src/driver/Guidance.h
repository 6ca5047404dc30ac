#pragma once

#include <filesystem>
#include <iosfwd>

#include "network/ModelOptions.h"

namespace eqnet {

// Lines on standard error that say what to do next; none is a result.

// After a run found no "default.dat" in `folder`: when the folder holds a
// network, names it and the "eqnet statistics" command that makes the three
// input files from it.
void adviseStatisticsFromNetwork(const std::filesystem::path& folder, std::ostream& errors);

// After a run of the default model that a person watches (standard error is
// a terminal): one line that --representative keeps the sample's
// permeability, porosity and formation factor. Nothing for a run with any
// model choice, or in a script, pipe or file.
void adviseRepresentative(const ModelOptions& model, std::ostream& errors);

} // namespace eqnet

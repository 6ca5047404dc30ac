#pragma once

#include <filesystem>
#include <memory>

#include "driver/CommandLine.h"
#include "driver/FolderLock.h"

namespace eqnet {

// The folder the network files of a run go to.
std::filesystem::path outputFolderOf(const CommandLineOptions& options);

// What a run does in its output folder before anything else: it takes the
// folder's lock, which it holds until the returned object goes. A RunError
// if another run holds it.
std::unique_ptr<FolderLock> claimOutputFolder(const CommandLineOptions& options);

} // namespace eqnet

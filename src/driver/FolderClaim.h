#pragma once

#include <filesystem>
#include <memory>

#include "driver/CommandLine.h"
#include "driver/FolderLock.h"

namespace eqnet {

// The folder the network files of a run go to.
std::filesystem::path outputFolderOf(const CommandLineOptions& options);

// What a run does in its output folder before anything else, whatever it
// does next: it takes the folder's lock (held until the returned object
// goes), finishes a replacement that an earlier run there left half done,
// and removes the temporaries of runs that no longer live. A RunError if
// another run holds the folder or the replacement cannot be finished.
std::unique_ptr<FolderLock> claimOutputFolder(const CommandLineOptions& options);

} // namespace eqnet

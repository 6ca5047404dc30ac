#pragma once

#include <filesystem>

#include "format/NetworkReader.h"
#include "network/Network.h"

namespace eqnet {

// Reads the network PREFIX (see readNetworkFiles) under the shared lock of
// its four files, with the share of its files read on a terminal's progress
// line; the lock is released and the line gone on return.
Network readNetworkShowingProgress(const std::filesystem::path& prefix, const NetworkReadOptions& options = {});

} // namespace eqnet

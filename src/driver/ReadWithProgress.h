#pragma once

#include <filesystem>

#include "network/Network.h"

namespace eqnet {

// Reads the network PREFIX (see readNetworkFiles), with the share of its
// files read on a terminal's progress line; the line is gone on return.
Network readNetworkShowingProgress(const std::filesystem::path& prefix);

} // namespace eqnet

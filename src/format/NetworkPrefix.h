#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace eqnet {

// The names X of the networks in a folder: every X for which X_node1.dat,
// X_node2.dat, X_link1.dat and X_link2.dat are all regular files there, in
// name order. A folder that cannot be listed has none.
std::vector<std::string> networksInFolder(const std::filesystem::path& folder);

// The network prefix a user means by `named`: a folder holding exactly one
// network means that network (FOLDER/X); one of a network's four files
// (X_node1.dat, ...) means its prefix X; anything else is the prefix
// itself. A folder with no network or with several is a RunError naming the
// folder and, for several, the networks in it.
std::filesystem::path networkPrefixOf(const std::filesystem::path& named);

} // namespace eqnet

#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "network/Network.h"

namespace eqnet {

inline constexpr const char* node1FileName = "EqBerea_node1.dat";
inline constexpr const char* node2FileName = "EqBerea_node2.dat";
inline constexpr const char* link1FileName = "EqBerea_link1.dat";
inline constexpr const char* link2FileName = "EqBerea_link2.dat";
// The four, in the order they are written.
inline constexpr std::array<const char*, 4> networkFileNames{node1FileName, node2FileName, link1FileName,
                                                             link2FileName};

// One line of each network file, with its line end, appended to out.
void appendNode1Header(std::string& out, int numPores, double lengthX, double lengthY, double lengthZ);
void appendNode1Line(std::string& out, const Pore& pore, int achievedCoordination);
void appendNode2Line(std::string& out, const Pore& pore);
void appendLink1Header(std::string& out, std::size_t throatCount);
void appendLink1Line(std::string& out, const Throat& throat);
void appendLink2Line(std::string& out, const Throat& throat);

// Writes the four files into the folder, replacing the old ones only when
// all four are complete; a failure is a RunError and leaves them untouched.
void writeNetworkFilesTo(const Network& network, const std::filesystem::path& folder);

} // namespace eqnet

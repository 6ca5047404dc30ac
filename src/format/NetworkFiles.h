#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/RunError.h"
#include "format/FileSink.h"
#include "network/Network.h"
#include "network/PhaseObserver.h"

namespace eqnet {

// The network files are PREFIX_node1.dat, PREFIX_node2.dat, PREFIX_link1.dat
// and PREFIX_link2.dat; a run writes EqBerea_* unless asked otherwise.
inline constexpr const char* defaultNetworkPrefix = "EqBerea";
inline constexpr std::array<const char*, 4> networkFileSuffixes{"_node1.dat", "_node2.dat", "_link1.dat", "_link2.dat"};
// The four names for a prefix, in the order they are written.
std::array<std::string, 4> networkFileNamesFor(std::string_view prefix);

inline constexpr const char* node1FileName = "EqBerea_node1.dat";
inline constexpr const char* node2FileName = "EqBerea_node2.dat";
inline constexpr const char* link1FileName = "EqBerea_link1.dat";
inline constexpr const char* link2FileName = "EqBerea_link2.dat";
// The four, in the order they are written.
inline constexpr std::array<const char*, 4> networkFileNames{node1FileName, node2FileName, link1FileName,
                                                             link2FileName};

// One line of each network file, with its line end, appended to out.
void appendNode1Header(std::string& out, int numPores, double lengthX, double lengthY, double lengthZ);
void appendNode1Line(std::string& out, const Pore& pore, int achievedCoordination, std::span<const int> neighbourIds,
                     std::span<const int> throatIds);
void appendNode2Line(std::string& out, const Pore& pore);
void appendLink1Header(std::string& out, std::size_t throatCount);
void appendLink1Line(std::string& out, const Throat& throat);
void appendLink2Line(std::string& out, const Throat& throat);

// Writes the four files PREFIX_node1.dat ... PREFIX_link2.dat into the sink
// (`prefix` may hold a folder), reporting progress to the observer. Lines
// are formatted on `threads` threads; the bytes do not depend on it. A
// failure is a FileError naming the file.
void writeNetworkFiles(const Network& network, FileSink& files, const std::filesystem::path& prefix,
                       PhaseObserver& observer = silentObserver(), unsigned threads = 1);

// Bytes the four files of `pores` pores and `throats` throats take at
// least: their fields have fixed widths, only the ids may be longer.
std::uint64_t leastNetworkFileBytes(std::uint64_t pores, std::uint64_t throats);

// The error of a network file that could not be written, for the reason given.
FileError networkWriteError(const std::string& reason);

} // namespace eqnet

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "input/RunParameters.h"

namespace eqnet {

inline constexpr const char* parameterFileName = "default.dat";
// Tokens of "default.dat" a run reads: labels, box lengths and counts.
inline constexpr std::uint64_t parameterFileTokens = 12;

// Longest box length read, in metres. Far larger boxes overflow the
// arithmetic of a run: squared pore distances pass the largest double from
// about 1e154 m, generated coordinates from about 4e298 m, and the box
// volume of a cube from about 5e102 m. Up to 1e100 m nothing does.
inline constexpr double maximumBoxLength = 1e100;

// Reads the twelve tokens of "default.dat": five labels, the three box
// lengths, two labels, the pore count and the desired throat count. Labels
// are skipped whatever they hold; tokens after the twelfth are never read.
// A missing token, a length that is not a positive number of at most
// maximumBoxLength or a count that is not a whole number of at least 0 is a
// RunError naming the token.
RunParameters parseRunParameters(std::string_view text);

// Reads "default.dat" in a folder (only as far as its twelfth token). A file
// that cannot be opened is a FileError with the line "Error opening input
// data file.", tokens that cannot be parsed a RunError; see readInputTokens
// for files that are not regular files.
RunParameters readRunParameters(const std::filesystem::path& folder);

} // namespace eqnet

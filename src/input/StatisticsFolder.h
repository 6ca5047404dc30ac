#pragma once

#include <filesystem>
#include <string_view>

#include "input/Statistics.h"

namespace eqnet {

// The three files of a generating run's input, as their texts: the counts
// of "default.dat" say how many rows are read from each statistics file.
// Errors are the readers' RunErrors.
Statistics parseStatistics(std::string_view parameterText, std::string_view poreText, std::string_view throatText);

// "default.dat", "PoreData.txt" and "throatData.txt" read from a folder. A
// file that cannot be read, or a reader's error, is a RunError that starts
// with the file's path in that folder.
Statistics readStatisticsFolder(const std::filesystem::path& folder);

} // namespace eqnet

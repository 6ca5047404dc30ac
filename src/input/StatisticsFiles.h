#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "input/StatisticsRows.h"

namespace eqnet {

inline constexpr const char* poreStatisticsFileName = "PoreData.txt";
inline constexpr const char* throatStatisticsFileName = "throatData.txt";

// Reads the first `rows` rows of five numbers each; text after them is never
// looked at. A missing value, a token that is not a number or a coordination
// number that is not whole is a RunError naming the line, row and column.
// Large texts are parsed on up to `threads` threads, with the same table
// and the same errors.
std::vector<PoreDataRow> parsePoreStatistics(std::string_view text, int rows, int threads = 1);
std::vector<ThroatDataRow> parseThroatStatistics(std::string_view text, int rows, int threads = 1);

// Tokens of `rows` rows of five numbers; none for a negative count.
std::uint64_t tokensOfRows(int rows);

// The run's line for a statistics file that cannot be opened.
inline constexpr const char* poreFileCannotOpenLine = "Opening pore coordination number distrubtion data failed";
inline constexpr const char* throatFileCannotOpenLine = "opening throat radius input file failed";

// Reads "PoreData.txt" or "throatData.txt" in a folder: the first `rows`
// rows, block by block, so that reading takes the rows and a few blocks of
// memory whatever the file's size (one block a thread). A file that cannot
// be opened is a FileError with `cannotOpenLine` (see readInputTokens), rows
// that cannot be parsed a RunError, each with the line the user sees.
std::vector<PoreDataRow> readPoreStatistics(const std::filesystem::path& folder, int rows, int threads = 1,
                                            const std::string& cannotOpenLine = poreFileCannotOpenLine);
std::vector<ThroatDataRow> readThroatStatistics(const std::filesystem::path& folder, int rows, int threads = 1,
                                                const std::string& cannotOpenLine = throatFileCannotOpenLine);

} // namespace eqnet

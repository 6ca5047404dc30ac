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
// The fourth, optional file: where each throat row of "throatData.txt" sat
// in its network (one row per throat row, in the same order).
inline constexpr const char* throatEndsFileName = "throatEnds.txt";

// Reads the first `rows` rows of five numbers each; text after them is never
// looked at. A missing value, a token that is not a number or a coordination
// number that is not whole is a RunError naming the line, row and column.
// Large texts are parsed on up to `threads` threads, with the same table
// and the same errors.
std::vector<PoreDataRow> parsePoreStatistics(std::string_view text, int rows, int threads = 1);
std::vector<ThroatDataRow> parseThroatStatistics(std::string_view text, int rows, int threads = 1);
// The same for "throatEnds.txt": six numbers a row, the first a whole side
// code (-1, 0 or 1; other values are a RunError naming the row).
std::vector<ThroatEndRow> parseThroatEndStatistics(std::string_view text, int rows, int threads = 1);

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

// "throatEnds.txt" of a folder, its first `rows` rows (as many as the
// throat rows). A file that cannot be read is a FileError naming its path.
std::vector<ThroatEndRow> readThroatEndStatistics(const std::filesystem::path& folder, int rows, int threads = 1);
// True when the folder holds something named "throatEnds.txt" (reading it
// then refuses anything but a regular file).
bool hasThroatEndStatistics(const std::filesystem::path& folder);

} // namespace eqnet

#include "input/StatisticsFiles.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/RunError.h"
#include "input/InputFile.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

// A row takes at least nine bytes (five one-character numbers and the four
// separators between them): reserve no more rows than the file can hold, so
// a huge row count in "default.dat" cannot exhaust memory.
constexpr std::size_t minimumBytesPerRow = 9;

// Reads row after row from one statistics file.
class RowReader {
public:
    RowReader(std::string_view text, const char* name, int rows) : tokens(text), fileName(name), rowsNeeded(rows)
    {
    }

    // Starts row `row` (0-based).
    void beginRow(int row) { currentRow = row; }

    double real(int column, const char* meaning)
    {
        const Token token = take(column, meaning);
        double value = 0.0;
        const ParseStatus status = parseReal(token.text, value);
        if (status != ParseStatus::ok) {
            fail(token, column, meaning, status == ParseStatus::outOfRange ? "a number within the range of a double" : "a number");
        }
        return value;
    }

    int whole(int column, const char* meaning)
    {
        const Token token = take(column, meaning);
        int value = 0;
        const ParseStatus status = parseWholeNumber(token.text, value);
        if (status != ParseStatus::ok) {
            fail(token, column, meaning,
                 status == ParseStatus::outOfRange ? "a whole number within the 32-bit range" : "a whole number");
        }
        return value;
    }

private:
    Token take(int column, const char* meaning)
    {
        if (auto token = tokens.next()) {
            return *token;
        }
        throw RunError(std::string(fileName) + ", row " + std::to_string(currentRow + 1) + ", column "
                       + std::to_string(column) + " (" + meaning + "): expected a number, found the end of the file after line "
                       + std::to_string(tokens.lastLine()) + " (the run needs " + std::to_string(rowsNeeded) + " rows)");
    }

    [[noreturn]] void fail(const Token& token, int column, const char* meaning, const char* expected) const
    {
        throw RunError(std::string(fileName) + ", line " + std::to_string(token.line) + ", row "
                       + std::to_string(currentRow + 1) + ", column " + std::to_string(column) + " (" + meaning
                       + "): expected " + expected + ", found " + quoteToken(token.text));
    }

    TokenReader tokens;
    const char* fileName;
    int rowsNeeded;
    int currentRow = 0;
};

// Five numbers a row; none for a negative count.
std::uint64_t tokensOfRows(int rows)
{
    return 5 * static_cast<std::uint64_t>(std::max(rows, 0));
}

std::size_t rowsToReserve(std::string_view text, int rows)
{
    return std::min(static_cast<std::size_t>(rows), text.size() / minimumBytesPerRow + 1);
}

} // namespace

std::vector<PoreDataRow> parsePoreStatistics(std::string_view text, int rows)
{
    RowReader reader(text, poreStatisticsFileName, rows);
    std::vector<PoreDataRow> table;
    table.reserve(rowsToReserve(text, rows));
    for (int row = 0; row < rows; ++row) {
        reader.beginRow(row);
        PoreDataRow entry;
        entry.coordinationNumber = reader.whole(1, "coordination number");
        entry.volume = reader.real(2, "volume");
        entry.radius = reader.real(3, "radius");
        entry.shapeFactor = reader.real(4, "shape factor");
        entry.length = reader.real(5, "length");
        table.push_back(entry);
    }
    return table;
}

std::vector<ThroatDataRow> parseThroatStatistics(std::string_view text, int rows)
{
    RowReader reader(text, throatStatisticsFileName, rows);
    std::vector<ThroatDataRow> table;
    table.reserve(rowsToReserve(text, rows));
    for (int row = 0; row < rows; ++row) {
        reader.beginRow(row);
        ThroatDataRow entry;
        entry.radius = reader.real(1, "radius");
        entry.shapeFactor = reader.real(2, "shape factor");
        entry.totalLength = reader.real(3, "total length");
        entry.length = reader.real(4, "length");
        entry.volume = reader.real(5, "volume");
        table.push_back(entry);
    }
    return table;
}

std::vector<PoreDataRow> readPoreStatistics(const std::filesystem::path& folder, int rows)
{
    const std::string text = readInputTokens(folder / poreStatisticsFileName,
                                             "Opening pore coordination number distrubtion data failed",
                                             tokensOfRows(rows), InputTokens::numbers);
    return parsePoreStatistics(text, rows);
}

std::vector<ThroatDataRow> readThroatStatistics(const std::filesystem::path& folder, int rows)
{
    const std::string text = readInputTokens(folder / throatStatisticsFileName, "opening throat radius input file failed",
                                             tokensOfRows(rows), InputTokens::numbers);
    return parseThroatStatistics(text, rows);
}

} // namespace eqnet

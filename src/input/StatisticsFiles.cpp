#include "input/StatisticsFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Parallel.h"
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

std::size_t rowsToReserve(std::string_view text, int rows)
{
    return std::min(static_cast<std::size_t>(rows), text.size() / minimumBytesPerRow + 1);
}

constexpr std::size_t valuesPerRow = 5;

// Fewest bytes a thread is given when a table is parsed on several.
constexpr std::size_t bytesPerChunk = 1 << 20;

// Where the chunks of the text begin: the first at 0, every other where a
// token ends, so that no token is cut; the last entry is the text size.
std::vector<std::size_t> chunkStarts(std::string_view text, std::size_t chunks)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < chunks; ++k) {
        const std::size_t nominal = std::max(text.size() / chunks * k, starts.back());
        TokenReader rest(text.substr(nominal));
        const auto token = rest.next();
        const std::size_t boundary =
            token ? static_cast<std::size_t>(token->text.data() + token->text.size() - text.data()) : text.size();
        starts.push_back(boundary);
    }
    starts.push_back(text.size());
    return starts;
}

// The first `rows` rows parsed on several threads: each chunk of the text
// counts its tokens, then parses those that belong to the rows, knowing
// from the counts of the chunks before it where its first token goes.
// Gives nothing when the text ends early or a token does not parse: the
// caller then reads row by row, which finds the first such place and says
// where it is (line numbers are only worked out then).
template <class Row, class SetValue>
std::optional<std::vector<Row>> parseInChunks(std::string_view text, int rows, int threads, SetValue setValue)
{
    const Stretches parts = stretchesOf(text.size(), threads, bytesPerChunk);
    const std::vector<std::size_t> starts = chunkStarts(text, parts.count);
    const auto chunkText = [&](std::size_t k) { return text.substr(starts[k], starts[k + 1] - starts[k]); };
    std::vector<std::size_t> firstToken(parts.count + 1, 0);
    parallelFor(parts.count, 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            TokenReader tokens(chunkText(k));
            std::size_t count = 0;
            while (tokens.next()) {
                ++count;
            }
            firstToken[k + 1] = count;
        }
    });
    for (std::size_t k = 0; k < parts.count; ++k) {
        firstToken[k + 1] += firstToken[k];
    }
    const std::size_t needed = static_cast<std::size_t>(rows) * valuesPerRow;
    if (firstToken[parts.count] < needed) {
        return std::nullopt;
    }
    std::vector<Row> table(static_cast<std::size_t>(rows));
    std::atomic<bool> failed{false};
    parallelFor(parts.count, 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end && !failed; ++k) {
            TokenReader tokens(chunkText(k));
            for (std::size_t t = firstToken[k]; t < std::min(firstToken[k + 1], needed); ++t) {
                if (!setValue(table[t / valuesPerRow], static_cast<int>(t % valuesPerRow), tokens.next()->text)) {
                    failed = true;
                    break;
                }
            }
        }
    });
    if (failed) {
        return std::nullopt;
    }
    return table;
}

bool setReal(double& field, std::string_view token)
{
    return parseReal(token, field) == ParseStatus::ok;
}

} // namespace

std::vector<PoreDataRow> parsePoreStatistics(std::string_view text, int rows, int threads)
{
    if (threads > 1 && rows > 0 && text.size() >= 2 * bytesPerChunk) {
        auto table = parseInChunks<PoreDataRow>(text, rows, threads, [](PoreDataRow& row, int column, std::string_view token) {
            switch (column) {
            case 0:
                return parseWholeNumber(token, row.coordinationNumber) == ParseStatus::ok;
            case 1:
                return setReal(row.volume, token);
            case 2:
                return setReal(row.radius, token);
            case 3:
                return setReal(row.shapeFactor, token);
            default:
                return setReal(row.length, token);
            }
        });
        if (table) {
            return std::move(*table);
        }
    }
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

std::vector<ThroatDataRow> parseThroatStatistics(std::string_view text, int rows, int threads)
{
    if (threads > 1 && rows > 0 && text.size() >= 2 * bytesPerChunk) {
        auto table = parseInChunks<ThroatDataRow>(text, rows, threads, [](ThroatDataRow& row, int column, std::string_view token) {
            switch (column) {
            case 0:
                return setReal(row.radius, token);
            case 1:
                return setReal(row.shapeFactor, token);
            case 2:
                return setReal(row.totalLength, token);
            case 3:
                return setReal(row.length, token);
            default:
                return setReal(row.volume, token);
            }
        });
        if (table) {
            return std::move(*table);
        }
    }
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

std::uint64_t tokensOfRows(int rows)
{
    return 5 * static_cast<std::uint64_t>(std::max(rows, 0));
}

std::vector<PoreDataRow> readPoreStatistics(const std::filesystem::path& folder, int rows, int threads)
{
    const std::string text = readInputTokens(folder / poreStatisticsFileName,
                                             "Opening pore coordination number distrubtion data failed",
                                             tokensOfRows(rows), InputTokens::numbers);
    return parsePoreStatistics(text, rows, threads);
}

std::vector<ThroatDataRow> readThroatStatistics(const std::filesystem::path& folder, int rows, int threads)
{
    const std::string text = readInputTokens(folder / throatStatisticsFileName, "opening throat radius input file failed",
                                             tokensOfRows(rows), InputTokens::numbers);
    return parseThroatStatistics(text, rows, threads);
}

} // namespace eqnet

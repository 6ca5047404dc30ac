#include "input/StatisticsFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "input/InputFile.h"
#include "input/NumberScan.h"
#include "input/TextWindow.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

// A row takes at least two bytes a value (one-character numbers and the
// separators between them): reserve no more rows than the text can hold, so
// a huge row count in "default.dat" cannot exhaust memory.
template <class Columns>
constexpr std::uint64_t minimumBytesPerRow = 2 * Columns::count - 1;

// A file is read in blocks of this size, one at a time on one thread and as
// many as there are threads at a time on several.
constexpr std::size_t blockSize = std::size_t{1} << 20;

// A table larger than this gets its memory on all threads before it is
// filled: only the thread that writes a page would get it otherwise.
constexpr std::size_t populateAbove = std::size_t{64} << 20;

// Fewest bytes a thread is given when a window is parsed on several.
constexpr std::size_t bytesPerChunk = std::size_t{1} << 19;

// The columns of "PoreData.txt": a whole coordination number, then reals.
struct PoreColumns {
    using Row = PoreDataRow;
    static constexpr std::size_t count = 5;
    static constexpr const char* fileName = poreStatisticsFileName;
    static constexpr const char* meanings[count]
        = {"coordination number", "volume", "radius", "shape factor", "length"};
    static constexpr bool firstIsWhole = true;
    static int& whole(Row& row) { return row.coordinationNumber; }
    static double& real(Row& row, std::size_t column)
    {
        switch (column) {
        case 1:
            return row.volume;
        case 2:
            return row.radius;
        case 3:
            return row.shapeFactor;
        default:
            return row.length;
        }
    }
};

// The columns of "throatData.txt": five reals.
struct ThroatColumns {
    using Row = ThroatDataRow;
    static constexpr std::size_t count = 5;
    static constexpr const char* fileName = throatStatisticsFileName;
    static constexpr const char* meanings[count] = {"radius", "shape factor", "total length", "length", "volume"};
    static constexpr bool firstIsWhole = false;
    static double& real(Row& row, std::size_t column)
    {
        switch (column) {
        case 0:
            return row.radius;
        case 1:
            return row.shapeFactor;
        case 2:
            return row.totalLength;
        case 3:
            return row.length;
        default:
            return row.volume;
        }
    }
};

// The columns of "throatEnds.txt": the whole side code, then five reals.
struct ThroatEndColumns {
    using Row = ThroatEndRow;
    static constexpr std::size_t count = 6;
    static constexpr const char* fileName = throatEndsFileName;
    static constexpr const char* meanings[count]
        = {"side", "radius of end 1", "radius of end 2", "centre distance", "side length 1", "side length 2"};
    static constexpr bool firstIsWhole = true;
    static int& whole(Row& row) { return row.side; }
    static double& real(Row& row, std::size_t column)
    {
        switch (column) {
        case 1:
            return row.radius1;
        case 2:
            return row.radius2;
        case 3:
            return row.distance;
        case 4:
            return row.sideLength1;
        default:
            return row.sideLength2;
        }
    }
};

const char* tokenEnd(const char* p, const char* end)
{
    while (p != end && !isTokenSpace(*p)) {
        ++p;
    }
    return p;
}

// Reads the token at `p` (ended by white space or `end`) into its column of
// `row`, moving `p` past it when it parses.
template <class Columns>
ParseStatus parseToken(const char*& p, const char* end, typename Columns::Row& row, std::size_t column)
{
    if constexpr (Columns::firstIsWhole) {
        if (column == 0) {
            int& field = Columns::whole(row);
            if (scanShortWhole(p, end, field)) {
                return ParseStatus::ok;
            }
            const char* const last = tokenEnd(p, end);
            const ParseStatus status = parseWholeNumber(std::string_view(p, static_cast<std::size_t>(last - p)), field);
            p = last;
            return status;
        }
    }
    double& field = Columns::real(row, column);
    if (scanShortReal(p, end, field)) {
        return ParseStatus::ok;
    }
    const char* const last = tokenEnd(p, end);
    const ParseStatus status = parseReal(std::string_view(p, static_cast<std::size_t>(last - p)), field);
    p = last;
    return status;
}

// The first `rows` rows of one statistics text, read window after window.
template <class Columns>
class RowParser {
public:
    using Row = typename Columns::Row;

    RowParser(TextWindow& windowArg, int rowsArg, int threadsArg, std::uint64_t textSize)
        : window(windowArg), rows(rowsArg), threads(threadsArg),
          needed(static_cast<std::uint64_t>(std::max(rowsArg, 0)) * Columns::count)
    {
        table.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(rows, 0)),
                                                                       textSize / minimumBytesPerRow<Columns> + 1)));
        adviseHugePages(table.data(), table.capacity() * sizeof(Row));
        if (threads > 1 && table.capacity() * sizeof(Row) >= populateAbove) {
            populateOnThreads(table.data(), table.capacity() * sizeof(Row), threads);
        }
    }

    std::vector<Row> parse()
    {
        const std::size_t blocks = threads > 1 ? static_cast<std::size_t>(threads) : 1;
        while (parsed < needed) {
            if (threads > 1 && static_cast<std::size_t>(window.end() - window.begin()) >= 2 * bytesPerChunk) {
                parseOnThreads();
            } else {
                parseInOrder();
            }
            if (parsed < needed && !window.refill(blocks, threads)) {
                endOfText();
            }
        }
        return std::move(table);
    }

private:
    // Token after token from the window, in file order; the first token that
    // does not parse is the error.
    void parseInOrder()
    {
        const char* p = window.begin();
        const char* const end = window.end();
        std::size_t row = static_cast<std::size_t>(parsed / Columns::count);
        std::size_t column = static_cast<std::size_t>(parsed % Columns::count);
        while (parsed < needed) {
            while (p != end && isTokenSpace(*p)) {
                ++p;
            }
            if (p == end) {
                break;
            }
            if (row == table.size()) {
                table.emplace_back();
            }
            const char* const start = p;
            const ParseStatus status = parseToken<Columns>(p, end, table[row], column);
            if (status != ParseStatus::ok) {
                badToken(start, end, row, column, status);
            }
            ++parsed;
            if (++column == Columns::count) {
                column = 0;
                ++row;
            }
        }
        window.advanceTo(p);
    }

    // The window cut into chunks at token ends: each chunk counts its
    // tokens, then parses those the rows need, knowing from the counts of the
    // chunks before it which row and column its first token goes to. When a
    // token does not parse, the window is read again in order, which finds
    // the first such token and says where it is.
    void parseOnThreads()
    {
        const char* const first = window.begin();
        const char* const end = window.end();
        const std::vector<const char*> starts = chunkStarts(first, end);
        const std::size_t chunks = starts.size() - 1;
        std::vector<std::uint64_t> firstToken(chunks + 1, 0);
        parallelFor(chunks, 1, threads, [&](std::size_t, std::size_t begin, std::size_t last) {
            for (std::size_t k = begin; k < last; ++k) {
                firstToken[k + 1] = countTokens(starts[k], starts[k + 1]);
            }
        });
        firstToken[0] = parsed;
        for (std::size_t k = 0; k < chunks; ++k) {
            firstToken[k + 1] += firstToken[k];
        }
        const std::uint64_t reach = std::min(firstToken[chunks], needed);
        table.resize(static_cast<std::size_t>((reach + Columns::count - 1) / Columns::count));
        std::atomic<bool> failed{false};
        parallelFor(chunks, 1, threads, [&](std::size_t, std::size_t begin, std::size_t last) {
            for (std::size_t k = begin; k < last && !failed; ++k) {
                if (!parseChunk(starts[k], starts[k + 1], firstToken[k], std::min(firstToken[k + 1], reach))) {
                    failed = true;
                }
            }
        });
        if (failed) {
            table.resize(static_cast<std::size_t>((parsed + Columns::count - 1) / Columns::count));
            parseInOrder();
            return;
        }
        parsed = reach;
        window.advanceTo(end);
    }

    std::vector<const char*> chunkStarts(const char* first, const char* end) const
    {
        const auto size = static_cast<std::size_t>(end - first);
        const Stretches parts = stretchesOf(size, threads, bytesPerChunk);
        std::vector<const char*> starts{first};
        for (std::size_t k = 1; k < parts.count; ++k) {
            starts.push_back(tokenEnd(std::max(first + parts.size * k, starts.back()), end));
        }
        starts.push_back(end);
        return starts;
    }

    // Tokens starting in [first, end), where `first` is no token's inside.
    static std::uint64_t countTokens(const char* first, const char* end)
    {
        if (first == end) {
            return 0;
        }
        // Without branches, so that the compiler reads many bytes at a time.
        const auto space = [](char c) {
            return static_cast<unsigned>(c == ' ') | static_cast<unsigned>(static_cast<unsigned char>(c - '\t') < 5);
        };
        std::uint64_t count = space(*first) ^ 1u;
        const auto size = static_cast<std::size_t>(end - first);
        for (std::size_t k = 1; k < size; ++k) {
            count += space(first[k - 1]) & (space(first[k]) ^ 1u);
        }
        return count;
    }

    bool parseChunk(const char* p, const char* end, std::uint64_t token, std::uint64_t last)
    {
        for (; token < last; ++token) {
            while (isTokenSpace(*p)) {
                ++p;
            }
            Row& row = table[static_cast<std::size_t>(token / Columns::count)];
            if (parseToken<Columns>(p, end, row, static_cast<std::size_t>(token % Columns::count)) != ParseStatus::ok) {
                return false;
            }
        }
        return true;
    }

    [[noreturn]] void badToken(const char* start, const char* end, std::size_t row, std::size_t column,
                               ParseStatus status) const
    {
        const bool whole = Columns::firstIsWhole && column == 0;
        const char* expected = whole
            ? (status == ParseStatus::outOfRange ? "a whole number within the 32-bit range" : "a whole number")
            : (status == ParseStatus::outOfRange ? "a number within the range of a double" : "a number");
        const std::string_view token(start, static_cast<std::size_t>(tokenEnd(start, end) - start));
        throw RunError(std::string(Columns::fileName) + ", line "
                       + std::to_string(window.lineAt(window.offsetOf(start))) + ", row " + std::to_string(row + 1)
                       + ", column " + std::to_string(column + 1) + " (" + Columns::meanings[column] + "): expected "
                       + expected + ", found " + quoteToken(token));
    }

    [[noreturn]] void endOfText() const
    {
        const auto column = static_cast<std::size_t>(parsed % Columns::count);
        throw RunError(std::string(Columns::fileName) + ", row " + std::to_string(parsed / Columns::count + 1)
                       + ", column " + std::to_string(column + 1) + " (" + Columns::meanings[column]
                       + "): expected a number, found the end of the file after line "
                       + std::to_string(window.lineOfLastToken()) + " (the run needs " + std::to_string(rows)
                       + " rows)");
    }

    TextWindow& window;
    int rows;
    int threads;
    std::uint64_t needed;
    std::uint64_t parsed = 0;
    std::vector<Row> table;
};

template <class Columns>
std::vector<typename Columns::Row> parseText(std::string_view text, int rows, int threads)
{
    TextWindow window(text);
    return RowParser<Columns>(window, rows, threads, text.size()).parse();
}

template <class Columns>
std::vector<typename Columns::Row> readFile(const std::filesystem::path& path, const std::string& cannotOpenLine,
                                            int rows, int threads)
{
    const InputFile file(path, cannotOpenLine);
    TextWindow window(file, blockSize);
    return RowParser<Columns>(window, rows, threads, file.size()).parse();
}

} // namespace

std::vector<PoreDataRow> parsePoreStatistics(std::string_view text, int rows, int threads)
{
    return parseText<PoreColumns>(text, rows, threads);
}

std::vector<ThroatDataRow> parseThroatStatistics(std::string_view text, int rows, int threads)
{
    return parseText<ThroatColumns>(text, rows, threads);
}

namespace {

// Side codes other than -1, 0 and 1 are refused.
std::vector<ThroatEndRow> checkedSides(std::vector<ThroatEndRow> rows)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].side < -1 || rows[k].side > 1) {
            throw RunError(std::string(throatEndsFileName) + ", row " + std::to_string(k + 1)
                           + ", column 1 (side): expected -1 (inlet), 0 (interior) or 1 (outlet), found "
                           + std::to_string(rows[k].side));
        }
    }
    return rows;
}

} // namespace

std::vector<ThroatEndRow> parseThroatEndStatistics(std::string_view text, int rows, int threads)
{
    return checkedSides(parseText<ThroatEndColumns>(text, rows, threads));
}

std::uint64_t tokensOfRows(int rows)
{
    return 5 * static_cast<std::uint64_t>(std::max(rows, 0));
}

std::vector<PoreDataRow> readPoreStatistics(const std::filesystem::path& folder, int rows, int threads,
                                            const std::string& cannotOpenLine)
{
    return readFile<PoreColumns>(folder / poreStatisticsFileName, cannotOpenLine, rows, threads);
}

std::vector<ThroatDataRow> readThroatStatistics(const std::filesystem::path& folder, int rows, int threads,
                                                const std::string& cannotOpenLine)
{
    return readFile<ThroatColumns>(folder / throatStatisticsFileName, cannotOpenLine, rows, threads);
}

} // namespace eqnet

namespace eqnet {

std::vector<ThroatEndRow> readThroatEndStatistics(const std::filesystem::path& folder, int rows, int threads)
{
    return checkedSides(readFile<ThroatEndColumns>(folder / throatEndsFileName,
                                                   (folder / throatEndsFileName).string()
                                                       + ": cannot be read; expected the places of the throat rows",
                                                   rows, threads));
}

bool hasThroatEndStatistics(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(folder / throatEndsFileName, error));
}

} // namespace eqnet

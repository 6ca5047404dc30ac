#include "format/RecordPieces.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/Parallel.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

// Bytes looked at from a cut for the record after it: the lines of nearly
// every file are far shorter. A cut with no record start and id within
// them is dropped, its bytes left to the piece before.
constexpr std::size_t lookAhead = std::size_t{1} << 16;

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || isLineEnd(c);
}

// Where a record line starts at or after `cut`, and the id it holds.
struct RecordStart {
    std::uint64_t at = 0;
    int id = 0;
};

// The first record line that starts at or after `cut` (> 0), within
// lookAhead bytes: nothing if there is none or its id is no whole number.
std::optional<RecordStart> recordAfter(const RecordFile& file, std::uint64_t cut, std::string& bytes)
{
    const std::uint64_t from = cut - 1; // the line-end byte before a line at `cut`
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(lookAhead, file.size() - from));
    bytes.resize(size);
    file.readAt(from, bytes.data(), size);
    std::size_t k = 0;
    while (k < size && !isLineEnd(bytes[k])) {
        ++k;
    }
    std::size_t lineStart = k + 1;
    for (k = lineStart; k < size && isSpace(bytes[k]); ++k) {
        if (isLineEnd(bytes[k])) {
            lineStart = k + 1;
        }
    }
    std::size_t tokenEnd = k;
    while (tokenEnd < size && !isSpace(bytes[tokenEnd])) {
        ++tokenEnd;
    }
    int id = 0;
    if (k >= size || tokenEnd >= size
        || parseWholeNumber(std::string_view(bytes.data() + k, tokenEnd - k), id) != ParseStatus::ok) {
        return std::nullopt;
    }
    return RecordStart{from + lineStart, id};
}

} // namespace

std::optional<std::vector<RecordPiece>> recordPieces(const RecordFile& file, std::uint64_t start, int records,
                                                     std::size_t pieceBytes, int threads)
{
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    const std::uint64_t bytes = file.size() - std::min(start, file.size());
    const std::size_t cuts = static_cast<std::size_t>((bytes + pieceBytes - 1) / pieceBytes);
    std::vector<std::optional<RecordStart>> found(cuts > 1 ? cuts - 1 : 0);
    std::vector<std::string> scratch(static_cast<std::size_t>(std::max(threads, 1)));
    parallelFor(found.size(), 16, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            found[k] = recordAfter(file, start + (k + 1) * pieceBytes, scratch[worker]);
        }
    });
    std::vector<RecordPiece> pieces{{start, file.size(), 1, 0}};
    for (const std::optional<RecordStart>& next : found) {
        if (!next || next->at <= pieces.back().begin) {
            continue; // no record found, or the one of the cut before
        }
        // Every piece but the first starts at a record: it holds at least one.
        const int fewest = pieces.back().firstId + (pieces.size() > 1 ? 1 : 0);
        if (next->id < fewest || next->id > records) {
            return std::nullopt;
        }
        pieces.back().end = next->at;
        pieces.back().count = next->id - pieces.back().firstId;
        pieces.push_back({next->at, file.size(), next->id, 0});
    }
    pieces.back().count = records + 1 - pieces.back().firstId;
    if (pieces.back().count < 0) {
        return std::nullopt;
    }
    return pieces;
}

} // namespace eqnet

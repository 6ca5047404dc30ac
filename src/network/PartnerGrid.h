#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "network/BoxCells.h"
#include "network/Network.h"
#include "network/SizeClasses.h"

namespace eqnet {

// The real pores with a free connection at the start of the draws of
// partners, in cells of a grid over the box, each cell in pore order. A
// pore's free connections are kept up to date through its entry; one with
// none left is passed over, and dropFullIn() takes such pores out, keeping
// the order of the rest, so a search meets the same pores in the same order
// whenever it is called (entries stay where they are until then). The
// entries of a column of cells (along z) stay in that column's stretch of
// the arrays, so that columns can be cleared of full pores one apart from
// another, at the same time.
// Searches read single-precision copies of the centres and radii (16 bytes a
// pore) and beside them one word of the pore's free connections, size class
// and position (8 bytes); how far a
// distance between the copies may lie from the distance between the centres
// is bounded by shortError().
class PartnerGrid {
public:
    struct ShortEntry {
        float x;
        float y;
        float z;
        float radius;
    };

    // The pores within `radius` are searched for; the grid is filled on up
    // to `threads` threads.
    PartnerGrid(const Network& network, double radius, const std::vector<int>& poreClass, int threads);

    // False when the copies cannot stand for the centres and radii (values
    // out of the range single precision holds well); searches then screen
    // nothing out by them.
    bool hasShortCopies() const { return shortCopies; }
    // A bound on |distance between the copies - distance between the
    // centres| for pores within the search radius, with room to spare.
    double shortError() const { return error; }

    const ShortEntry& shortEntry(std::size_t at) const { return entries[at].copy; }
    // A count below 1 reads as 0.
    int freeAt(std::size_t at) const { return static_cast<int>(entries[at].state >> freeShift); }
    int classAt(std::size_t at) const { return static_cast<int>((entries[at].state >> classShift) & classMask); }
    std::size_t positionAt(std::size_t at) const { return static_cast<std::size_t>(entries[at].state & positionMask); }
    static constexpr std::size_t absent = static_cast<std::size_t>(-1);

    void setFreeAt(std::size_t at, int freeConnections)
    {
        entries[at].state = (entries[at].state & belowFree) | freeBits(freeConnections);
    }

    // The entries held when the draws begin.
    std::size_t size() const { return entries.size(); }
    // Takes out the pores with no free connection in the columns [first,
    // end); returns how many are left there.
    std::size_t dropFullIn(std::size_t first, std::size_t end);
    std::size_t columnCount() const
    {
        return static_cast<std::size_t>(cells.countAlong(0)) * static_cast<std::size_t>(cells.countAlong(1));
    }

    // Calls visit(at, squaredDistance) for every entry but that of the pore
    // at `self` (pore's own place) with a free connection whose centre may
    // lie within the search radius of `pore`: every one that does, and a few
    // just beyond. squaredDistance is the square of the distance between the
    // copies (0 without copies). Returns the entry of `self`, or absent when
    // it has none with a free connection.
    struct SearchScratch {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
        std::vector<std::uint32_t> reached;
        std::vector<float> squares;
    };
    template <typename Visit>
    std::size_t forEachOpenNear(const Pore& pore, std::size_t self, SearchScratch& scratch, Visit visit) const;

private:
    static constexpr unsigned classShift = 31;
    static constexpr unsigned freeShift = 33;
    static constexpr std::uint64_t positionMask = (std::uint64_t{1} << classShift) - 1;
    static constexpr std::uint64_t classMask = 3;
    static constexpr std::uint64_t belowFree = (std::uint64_t{1} << freeShift) - 1; // no free connection at or below
    static_assert(SizeClasses::poreClassCount - 1 <= static_cast<int>(classMask));
    static std::uint64_t freeBits(int freeConnections)
    {
        return static_cast<std::uint64_t>(freeConnections > 0 ? freeConnections : 0) << freeShift;
    }
    // The word of a pore: its position (below 2^31, as pore counts are
    // ints) in bits 0-30, its size class in bits 31-32, its free connections
    // (at least 0) in bits 33-63.
    static std::uint64_t stateOf(std::size_t position, int sizeClass, int freeConnections)
    {
        return static_cast<std::uint64_t>(position) | (static_cast<std::uint64_t>(sizeClass) << classShift)
            | freeBits(freeConnections);
    }

    // Lists the entries of `rows` within the screen of `pore` in `reached`
    // and the squares of their short distances in `squares` (each with room
    // for all); returns how many.
    std::size_t listReached(const Pore& pore, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rows,
                            std::uint32_t* reached, float* squares) const;
    void fill(const Network& network, const std::vector<int>& poreClass, int threads);
    void boundShortError(const Network& network, int threads);

    BoxCells cells;
    double searchRadius;
    // The entries of cell c: [ranges[c].begin, ranges[c].end); within a
    // column, each cell's entries end where the next one's begin. Side by
    // side, so that a row's bounds are on one or two cache lines.
    struct CellRange {
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<CellRange> ranges;
    // The copies and the word of a pore side by side (24 bytes), so that a
    // search reads one stream of lines.
    struct Entry {
        ShortEntry copy;
        std::uint64_t state;
    };
    std::vector<Entry> entries;
    bool shortCopies = false;
    double error = 0.0;
    float screen = 0.0F; // squared short distances above it are out of reach
};

template <typename Visit>
std::size_t PartnerGrid::forEachOpenNear(const Pore& pore, std::size_t self, SearchScratch& scratch, Visit visit) const
{
    if (!std::isfinite(pore.x) || !std::isfinite(pore.y) || !std::isfinite(pore.z)) {
        return absent;
    }
    // The rows lie apart in memory: all are asked for before any is read, so
    // that their loads overlap; first the bounds of the rows, then the rows.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& rows = scratch.rows;
    rows.clear();
    cells.forEachRowNear(pore, searchRadius, [&](std::size_t first, std::size_t last) {
        __builtin_prefetch(&ranges[first]);
        __builtin_prefetch(&ranges[last]);
        rows.emplace_back(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
    });
    std::size_t total = 0;
    for (auto& [begin, end] : rows) {
        begin = ranges[begin].begin;
        end = ranges[end].end;
        if (begin < end) {
            const auto* first = reinterpret_cast<const char*>(&entries[begin]);
            const auto* last = reinterpret_cast<const char*>(&entries[end - 1]);
            for (const char* line = first; line <= last; line += 64) {
                __builtin_prefetch(line);
            }
            __builtin_prefetch(last + sizeof(Entry) - 1);
        }
        total += end - begin;
    }
    if (scratch.reached.size() < total) {
        scratch.reached.resize(total);
        scratch.squares.resize(total);
    }
    const std::size_t count = listReached(pore, rows, scratch.reached.data(), scratch.squares.data());
    std::size_t own = absent;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = scratch.reached[k];
        if (entries[at].state <= belowFree) {
            continue;
        }
        if (positionAt(at) == self) {
            own = at;
        } else {
            visit(at, scratch.squares[k]);
        }
    }
    return own;
}

} // namespace eqnet

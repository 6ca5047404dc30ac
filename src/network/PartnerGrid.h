#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "network/BoxCells.h"
#include "network/Network.h"

namespace eqnet {

// The real pores with a free connection at the start of the draws of
// partners, in cells of a grid over the box, each cell in pore order. A
// pore's free connections are kept up to date; one with none left is passed
// over, and dropFull() takes such pores out, keeping the order of the rest,
// so a search meets the same pores in the same order whenever it is called.
// Searches read single-precision copies of the centres and radii (16 bytes a
// pore) and the free connections and size classes beside them; how far a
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

    // The pores within `radius` are searched for.
    PartnerGrid(const Network& network, double radius, const std::vector<int>& poreClass);

    // False when the copies cannot stand for the centres and radii (values
    // out of the range single precision holds well); searches then screen
    // nothing out by them.
    bool hasShortCopies() const { return shortCopies; }
    // A bound on |distance between the copies - distance between the
    // centres| for pores within the search radius, with room to spare.
    double shortError() const { return error; }

    const ShortEntry& shortEntry(std::size_t at) const { return near[at]; }
    int freeAt(std::size_t at) const { return state[at].freeConnections; }
    int classAt(std::size_t at) const { return state[at].sizeClass; }
    std::size_t positionAt(std::size_t at) const { return static_cast<std::size_t>(positions[at]); }
    // The entry of the pore at `position`, or absent.
    std::size_t entryOf(std::size_t position) const
    {
        return entries[position] < 0 ? absent : static_cast<std::size_t>(entries[position]);
    }
    static constexpr std::size_t absent = static_cast<std::size_t>(-1);

    void setFree(std::size_t position, int freeConnections)
    {
        if (entries[position] >= 0) {
            state[static_cast<std::size_t>(entries[position])].freeConnections = freeConnections;
        }
    }

    // Takes out the pores with no free connection; returns how many are left.
    std::size_t dropFull();

    // Calls visit(at, squaredDistance) for every entry but `self` with a free
    // connection whose centre may lie within the search radius of `pore`:
    // every one that does, and a few just beyond. squaredDistance is the
    // square of the distance between the copies (0 without copies).
    template <typename Visit>
    void forEachOpenNear(const Pore& pore, std::size_t self, Visit visit) const;

private:
    struct EntryState {
        std::int32_t freeConnections;
        std::int32_t sizeClass;
    };

    void fill(const Network& network, const std::vector<int>& poreClass);
    void boundShortError(const Network& network);

    BoxCells cells;
    double searchRadius;
    std::vector<std::uint32_t> cellStart; // entries of cell c: [cellStart[c], cellStart[c + 1])
    std::vector<ShortEntry> near;
    std::vector<EntryState> state;
    std::vector<std::int32_t> positions; // the pore of each entry
    std::vector<std::int32_t> entries; // the entry of each pore, or -1
    bool shortCopies = false;
    double error = 0.0;
    float screen = 0.0F; // squared short distances above it are out of reach
};

template <typename Visit>
void PartnerGrid::forEachOpenNear(const Pore& pore, std::size_t self, Visit visit) const
{
    if (!std::isfinite(pore.x) || !std::isfinite(pore.y) || !std::isfinite(pore.z)) {
        return;
    }
    const auto px = static_cast<float>(pore.x);
    const auto py = static_cast<float>(pore.y);
    const auto pz = static_cast<float>(pore.z);
    // The rows lie apart in memory: all are asked for before any is read, so
    // that their loads overlap.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    rows.clear();
    cells.forEachRowNear(pore, searchRadius, [&](std::size_t first, std::size_t last) {
        const std::uint32_t begin = cellStart[first];
        const std::uint32_t end = cellStart[last + 1];
        for (std::uint32_t at = begin; at < end; at += 64 / sizeof(ShortEntry)) {
            __builtin_prefetch(&near[at]);
        }
        for (std::uint32_t at = begin; at < end; at += 64 / sizeof(EntryState)) {
            __builtin_prefetch(&state[at]);
        }
        rows.emplace_back(begin, end);
    });
    for (const auto& [begin, end] : rows) {
        for (std::size_t at = begin; at < end; ++at) {
            const ShortEntry& entry = near[at];
            const float dx = entry.x - px;
            const float dy = entry.y - py;
            const float dz = entry.z - pz;
            const float squared = shortCopies ? (dz * dz + dx * dx) + dy * dy : 0.0F;
            if (squared > screen || state[at].freeConnections < 1 || at == self) {
                continue;
            }
            visit(at, squared);
        }
    }
}

} // namespace eqnet

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

using RowPlace = NetworkGenerator::RowPlace;

// The part of a place the tied lengths read.
RowPlace rowPlaceOf(const ThroatEndRow& place)
{
    const bool wideFirst = place.side != 0 || place.radius1 >= place.radius2;
    return {wideFirst ? place.sideLength1 : place.sideLength2, wideFirst ? place.sideLength2 : place.sideLength1,
            place.distance};
}

std::uint64_t hashOf(const RowPlace& place)
{
    std::uint64_t hash = 0;
    for (const double value : {place.side1, place.side2, place.distance}) {
        hash = (hash ^ std::bit_cast<std::uint64_t>(value)) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 29;
    }
    return hash;
}

bool sameBits(const RowPlace& a, const RowPlace& b)
{
    return std::bit_cast<std::uint64_t>(a.side1) == std::bit_cast<std::uint64_t>(b.side1)
        && std::bit_cast<std::uint64_t>(a.side2) == std::bit_cast<std::uint64_t>(b.side2)
        && std::bit_cast<std::uint64_t>(a.distance) == std::bit_cast<std::uint64_t>(b.distance);
}

// Distinct places (bit for bit), numbered in the order they first come; the
// table of slots doubles whenever it is half full, so that it is as small as
// the places are few.
class DistinctPlaces {
public:
    std::vector<RowPlace> places;

    std::uint32_t idOf(const RowPlace& place)
    {
        if (2 * (places.size() + 1) > slots.size()) {
            grow();
        }
        std::size_t slot = slotOf(place);
        if (slots[slot] == none) {
            slots[slot] = static_cast<std::uint32_t>(places.size());
            places.push_back(place);
        }
        return slots[slot];
    }
    void dropSlots() { releaseMemory(slots); }

private:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    // The slot of the place, or the empty slot where it would go.
    std::size_t slotOf(const RowPlace& place) const
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = static_cast<std::size_t>(hashOf(place)) & mask;
        while (slots[slot] != none && !sameBits(places[slots[slot]], place)) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    void grow()
    {
        slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), none);
        for (std::size_t id = 0; id < places.size(); ++id) {
            slots[slotOf(places[id])] = static_cast<std::uint32_t>(id);
        }
    }

    std::vector<std::uint32_t> slots;
};

// Chunks of rows (their size set by the row count alone): each numbers its
// own distinct places on a thread; the chunks' lists, taken in order, then
// number the places of all rows in the order they first come, as one pass
// over the rows would.
struct PlaceChunks {
    std::size_t perChunk;
    std::vector<DistinctPlaces> chunks;

    explicit PlaceChunks(std::size_t rowCount)
        : perChunk(std::max<std::size_t>(std::size_t{1} << 16, rowCount / 64)),
          chunks((rowCount + perChunk - 1) / perChunk)
    {
    }
};

// Each row's cell (and boundary bit) where `cells`, and with `distinct`
// the row's number among its chunk's distinct places.
void classifyRows(NetworkGenerator& network, bool cells, PlaceChunks* distinct, std::vector<std::uint32_t>& index,
                  int threads)
{
    const PlacesInRowOrder places = network.throatPlaces(threads);
    const std::size_t perChunk = distinct != nullptr ? distinct->perChunk : std::size_t{1} << 16;
    parallelFor(places.size(), perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        DistinctPlaces* own = distinct != nullptr ? &distinct->chunks[begin / perChunk] : nullptr;
        places.forRows(begin, end, [&](std::size_t r, const ThroatEndRow& place) {
            const std::size_t cell = cells ? network.sizeClasses.cellOf(place) : 0;
            network.rowPlaceCells[r]
                = static_cast<std::uint8_t>(cell | (place.side != 0 ? NetworkGenerator::boundaryRowBit : 0U));
            if (own != nullptr) {
                index[r] = own->idOf(rowPlaceOf(place));
            }
        });
        if (own != nullptr) {
            own->dropSlots();
        }
    });
}

// The chunks' places numbered over all rows, and each chunk's numbers
// turned into those; false (and the numbers left) once `limit` distinct
// places are reached.
bool numberOverAllRows(PlaceChunks& distinct, DistinctPlaces& all, std::vector<std::uint32_t>& index, std::size_t limit,
                       int threads)
{
    std::vector<std::vector<std::uint32_t>> renumber(distinct.chunks.size());
    for (std::size_t c = 0; c < distinct.chunks.size(); ++c) {
        const std::vector<RowPlace>& own = distinct.chunks[c].places;
        renumber[c].resize(own.size());
        for (std::size_t id = 0; id < own.size(); ++id) {
            renumber[c][id] = all.idOf(own[id]);
            if (all.places.size() >= limit) {
                return false;
            }
        }
        releaseMemory(distinct.chunks[c].places);
    }
    all.dropSlots();
    parallelFor(index.size(), distinct.perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        const std::vector<std::uint32_t>& to = renumber[begin / distinct.perChunk];
        for (std::size_t r = begin; r < end; ++r) {
            index[r] = to[index[r]];
        }
    });
    return true;
}

// Each distinct place (bit for bit) once in rowPlaces and each row's named
// in rowPlaceIndex, when that takes less room than a place for every row
// (24 D + 4 R < 24 R); else a place for every row.
void keepPlaces(NetworkGenerator& network, bool cells, int threads)
{
    const std::size_t rows = network.throatEnds.size();
    const std::size_t limit = rows - rows / 6;
    PlaceChunks distinct(rows);
    std::vector<std::uint32_t> index;
    fillLarge(index, rows, 0u, threads);
    classifyRows(network, cells, &distinct, index, threads);
    DistinctPlaces all;
    if (numberOverAllRows(distinct, all, index, limit, threads)) {
        all.places.shrink_to_fit();
        network.rowPlaces = std::move(all.places);
        network.rowPlaceIndex = std::move(index);
        return;
    }
    releaseMemory(index);
    distinct.chunks.clear();
    distinct.chunks.shrink_to_fit();
    all = DistinctPlaces();
    const PlacesInRowOrder places = network.throatPlaces(threads);
    fillLarge(network.rowPlaces, rows, RowPlace{}, threads);
    parallelFor(rows, distinct.perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        places.forRows(begin, end,
                       [&](std::size_t r, const ThroatEndRow& place) { network.rowPlaces[r] = rowPlaceOf(place); });
    });
}

} // namespace

// What the assignment and the tied lengths read of the throat places: a
// byte a row, and each distinct place once (rows drawn with replacement
// from a sample repeat its places) or, when they do not repeat, 24 bytes a
// row; the places themselves are given back.
void NetworkGenerator::keepRowPlaces(int threads)
{
    static_assert(SizeClasses::cellCount <= boundaryRowBit);
    if (throatEnds.size() != throatData.size()) {
        releaseMemory(throatEnds);
        releaseMemory(throatEndFileRows);
        return;
    }
    const bool cells = model.rowsFromEnds && !sizeClasses.empty();
    if (cells || model.lengthsFromEnds) {
        fillLarge(rowPlaceCells, throatEnds.size(), std::uint8_t{0}, threads);
        if (model.lengthsFromEnds) {
            keepPlaces(*this, cells, threads);
        } else {
            std::vector<std::uint32_t> none;
            classifyRows(*this, cells, nullptr, none, threads);
        }
    }
    releaseMemory(throatEnds);
    releaseMemory(throatEndFileRows);
}

} // namespace eqnet

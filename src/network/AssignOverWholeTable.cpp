#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/NetworkGenerator.h"
#include "network/ResampleStatistics.h"
#include "network/ThroatsByCellAndEnd.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Throat positions ordered by size key, equal keys (and NaNs, which sort
// last) by position: every throat has a rank of its own.
std::vector<std::uint32_t> throatsByKey(const NetworkGenerator& network)
{
    const std::vector<double>& keys = network.sizeKeysByThroat;
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return detail::keyLess(keys[a], keys[b]); });
    return order;
}

// How many rows (sorted by radius) have a radius within `radius`: a prefix.
// None for a radius that is not a number.
std::size_t fittingRows(const std::vector<ThroatDataRow>& rows, double radius)
{
    if (radius != radius) {
        return 0;
    }
    return static_cast<std::size_t>(
        std::upper_bound(rows.begin(), rows.end(), radius,
                         [](double value, const ThroatDataRow& row) { return value < row.radius; })
        - rows.begin());
}

// The narrower end radius of a throat (reservoirs included); minus infinity
// when it is not a number, so that the throat fits no row.
double endRadius(const Network& network, const ThroatLink& link)
{
    const double radius = std::min(network.poreById(link.pore1).radius, network.poreById(link.pore2).radius);
    return radius == radius ? radius : -INFINITY;
}

} // namespace

std::size_t spreadRow(std::size_t rank, std::size_t throatCount, std::size_t rowCount)
{
    const auto numerator = (2 * static_cast<std::uint64_t>(rank) + 1) * static_cast<std::uint64_t>(rowCount);
    return static_cast<std::size_t>(numerator / (2 * static_cast<std::uint64_t>(throatCount)));
}

// Each throat takes the row that its rank among all throats' size keys
// spreads to over the whole table; a row wider than one of its end pores is
// replaced by the widest row that fits both (row 0 when none fits).
void NetworkGenerator::assignThroatPropertiesOverWholeTable(PhaseObserver& observer)
{
    if (throatLinks.empty()) {
        return;
    }
    requireThroatRows(*this);
    const std::vector<std::uint32_t> order = throatsByKey(*this);
    const PhaseProgress progress(observer, "assigning throat properties", throatLinks.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        progress.at(rank);
        ThroatLink& link = throatLinks[order[rank]];
        const std::size_t row = spreadRow(rank, throatLinks.size(), throatData.size());
        const std::size_t fitting = fittingRows(throatData, endRadius(*this, link));
        std::size_t used = row;
        if (row >= fitting) {
            ++throatsWalkedDown;
            used = fitting > 0 ? fitting - 1 : 0;
        }
        if (used == 0) {
            ++throatsOnRowZero;
        }
        link.row = static_cast<std::int32_t>(used);
    }
    progress.finished();
}

namespace {

constexpr std::size_t throatsPerChunk = 1 << 14;
// Chunks of the grouping by cell: fixed, so that the groups do not depend
// on the thread count (they would not anyway: each keeps item order).
constexpr std::size_t itemsPerGroupChunk = 1 << 16;

// The rows of the spread ranks from the widest down: the row of rank
// count - 1 - given, floor((2 (count - 1 - given) + 1) R / (2 count)), kept
// as quotient and remainder, so that each step subtracts instead of
// dividing (the same whole numbers as spreadRow).
class SpreadFromTop {
public:
    SpreadFromTop(std::size_t count, std::size_t rowCount)
        : divisor(2 * static_cast<std::uint64_t>(count)),
          stepQuotient(2 * static_cast<std::uint64_t>(rowCount) / divisor),
          stepRemainder(2 * static_cast<std::uint64_t>(rowCount) % divisor)
    {
        const std::uint64_t top = (2 * static_cast<std::uint64_t>(count) - 1) * static_cast<std::uint64_t>(rowCount);
        quotient = top / divisor;
        remainder = top % divisor;
    }
    std::size_t row() const { return static_cast<std::size_t>(quotient); }
    void next()
    {
        quotient -= stepQuotient;
        if (remainder < stepRemainder) {
            remainder += divisor;
            --quotient;
        }
        remainder -= stepRemainder;
    }

private:
    std::uint64_t divisor;
    std::uint64_t stepQuotient;
    std::uint64_t stepRemainder;
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
};

// The throats of one cell (positions) and the rows (indices, ascending in
// radius) spread over them.
struct CellGift {
    std::span<std::uint32_t> throats;
    std::span<const std::uint32_t> keys;
    const ThroatsByCellAndEnd* order;
    std::span<const std::uint32_t> rows;
};

// Gives the throats of a cell, widest narrower end first (equal ends in
// position order, `keys` their keys in `order`), the rows that their count
// spreads to over the cell's rows, widest first, each to a throat drawn at
// random among those still without a row whose narrower end is at least as
// wide. A row that fits no throat left goes to the throat with the widest
// narrower end. Each throat drawn is noted where the sorted positions are
// used up already (writeDrawnRows gives it its row).
void drawFittingThroats(Network& network, CellGift gift, MersenneTwister& generator, const PhaseProgress& progress,
                        std::size_t& done)
{
    const std::span<std::uint32_t> throats = gift.throats;
    const std::size_t count = throats.size();
    std::vector<std::uint32_t> pool;
    pool.reserve(count);
    std::size_t nextToPool = 0;
    SpreadFromTop spread(count, gift.rows.size());
    for (std::size_t given = 0; given < count; ++given, spread.next()) {
        progress.at(done++);
        const double radius = network.throatData[gift.rows[spread.row()]].radius;
        while (nextToPool < count && gift.order->endOf(gift.keys[nextToPool]) >= radius) {
            pool.push_back(throats[nextToPool++]);
        }
        if (pool.empty()) {
            pool.push_back(throats[nextToPool++]);
            ++network.throatsWalkedDown;
        }
        const std::uint32_t drawn = drawBelow(generator, static_cast<std::uint32_t>(pool.size()));
        throats[given] = pool[drawn]; // nextToPool > given: read already
        pool[drawn] = pool.back();
        pool.pop_back();
    }
}

// Each throat drawn for the cell's spread rows takes its row.
void writeDrawnRows(Network& network, CellGift gift, int threads)
{
    const std::size_t count = gift.throats.size();
    parallelFor(count, throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t given = begin; given < end; ++given) {
            const std::uint32_t rowIndex = gift.rows[spreadRow(count - 1 - given, count, gift.rows.size())];
            network.throatLinks[gift.throats[given]].row = static_cast<std::int32_t>(rowIndex);
        }
    });
}

// The cells' rows given in turn, the draws of one after another's from one
// generator: drawn, then written.
void giveFittingRows(Network& network, const std::vector<CellGift>& gifts, MersenneTwister& generator,
                     const PhaseProgress& progress, int threads)
{
    std::size_t done = 0;
    for (const CellGift& gift : gifts) {
        drawFittingThroats(network, gift, generator, progress, done);
        writeDrawnRows(network, gift, threads);
    }
}

std::vector<std::uint32_t> allPositions(std::size_t count, int threads)
{
    std::vector<std::uint32_t> positions;
    fillLarge(positions, count, 0u, threads);
    parallelFor(count, itemsPerGroupChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::iota(positions.begin() + static_cast<std::ptrdiff_t>(begin),
                  positions.begin() + static_cast<std::ptrdiff_t>(end), static_cast<std::uint32_t>(begin));
    });
    return positions;
}

// Items 0 .. count-1 by cell, in item order within a cell: the items of
// cell c are items[start[c]] to items[start[c + 1] - 1].
struct ByCell {
    std::vector<std::uint32_t> items;
    std::vector<std::size_t> start;

    std::span<std::uint32_t> of(std::size_t cell)
    {
        return {items.data() + start[cell], start[cell + 1] - start[cell]};
    }
};

// Items 0 .. count-1 by the cell `cellOf` gives each, on the threads: each
// chunk counts its items by cell, then puts them in their places (cell by
// cell, and within a cell chunk by chunk).
template <class CellOf>
ByCell inCells(std::size_t count, int threads, CellOf cellOf)
{
    constexpr std::size_t cells = SizeClasses::cellCount;
    const std::size_t chunks = (count + itemsPerGroupChunk - 1) / itemsPerGroupChunk;
    std::vector<std::uint8_t> cellAt;
    fillLarge(cellAt, count, std::uint8_t{0}, threads);
    std::vector<std::size_t> next(chunks * cells, 0);
    parallelFor(count, itemsPerGroupChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t* counts = next.data() + begin / itemsPerGroupChunk * cells;
        for (std::size_t k = begin; k < end; ++k) {
            cellAt[k] = static_cast<std::uint8_t>(cellOf(k));
            ++counts[cellAt[k]];
        }
    });
    ByCell grouped{{}, std::vector<std::size_t>(cells + 1, 0)};
    fillLarge(grouped.items, count, 0u, threads);
    std::size_t placed = 0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        grouped.start[cell] = placed;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            placed += std::exchange(next[chunk * cells + cell], placed);
        }
    }
    grouped.start[cells] = placed;
    parallelFor(count, itemsPerGroupChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t* at = next.data() + begin / itemsPerGroupChunk * cells;
        for (std::size_t k = begin; k < end; ++k) {
            grouped.items[at[cellAt[k]]++] = static_cast<std::uint32_t>(k);
        }
    });
    return grouped;
}

} // namespace

// The rows of the spread ranks, widest first, each to a throat drawn at
// random among the throats still without a row whose two ends are at least
// as wide (the pool grows as the rows narrow). So every row of the table is
// used in its share, a throat is never wider than its end pores, and the
// size of a throat depends on its end pores only through that limit. A row
// that fits no throat left goes to the throat with the widest narrower end
// (counted in throatsWalkedDown); rows are never changed.
void NetworkGenerator::assignRandomFittingRows(MersenneTwister& generator, PhaseObserver& observer, int threads)
{
    const std::size_t count = throatLinks.size();
    if (count == 0) {
        return;
    }
    requireThroatRows(*this);
    const PhaseProgress progress(observer, "assigning throat properties", count);
    ThroatsByCellAndEnd ordered = throatsByCellAndEnd(*this, nullptr, threads);
    const std::vector<std::uint32_t> rows = allPositions(throatData.size(), threads);
    giveFittingRows(*this, {{ordered.of(0), ordered.keysOf(0), &ordered, rows}}, generator, progress, threads);
    progress.finished();
}

// The throats and the recorded rows fall into cells by the size classes of
// their two ends (a reservoir end is a class of its own). Within a cell the
// rows go to the cell's throats as assignRandomFittingRows gives them, the
// cell's rows spread over its throats; a cell whose throats have no row
// recorded takes the spread of the whole table. So a throat's size follows
// the sizes of the pores it joins as in the sample, and every row recorded
// in a cell is used in its share there.
void NetworkGenerator::assignRowsFromEnds(MersenneTwister& generator, PhaseObserver& observer, int threads)
{
    const std::size_t count = throatLinks.size();
    if (count == 0) {
        return;
    }
    requireThroatRows(*this);
    ByCell cellRows
        = inCells(throatData.size(), threads, [&](std::size_t r) { return rowPlaceCells[r] & ~boundaryRowBit; });
    ThroatsByCellAndEnd cellThroats = throatsByCellAndEnd(*this, &sizeClasses, threads);
    bool wholeTableUsed = false;
    for (std::size_t cell = 0; cell < SizeClasses::cellCount; ++cell) {
        wholeTableUsed = wholeTableUsed || (!cellThroats.of(cell).empty() && cellRows.of(cell).empty());
    }
    const std::vector<std::uint32_t> wholeTable
        = wholeTableUsed ? allPositions(throatData.size(), threads) : std::vector<std::uint32_t>();
    std::vector<CellGift> gifts;
    for (std::size_t cell = 0; cell < SizeClasses::cellCount; ++cell) {
        if (!cellThroats.of(cell).empty()) {
            gifts.push_back(
                {cellThroats.of(cell), cellThroats.keysOf(cell), &cellThroats,
                 cellRows.of(cell).empty() ? std::span<const std::uint32_t>(wholeTable) : cellRows.of(cell)});
        }
    }
    const PhaseProgress progress(observer, "assigning throat properties", count);
    giveFittingRows(*this, gifts, generator, progress, threads);
    progress.finished();
}

} // namespace eqnet

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "base/Parallel.h"
#include "network/NetworkGenerator.h"
#include "network/ResampleStatistics.h"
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

// Sorts throat positions (ascending) by their narrower ends, widest first,
// equal ends in position order: by ends and positions together, which is a
// total order, so that the sort on the threads gives what a stable sort
// gives.
void sortByWiderEnd(std::vector<std::uint32_t>& throats, const std::vector<double>& ends, int threads)
{
    std::vector<std::pair<double, std::uint32_t>> keyed(throats.size());
    for (std::size_t k = 0; k < throats.size(); ++k) {
        keyed[k] = {ends[throats[k]], throats[k]};
    }
    parallelSort(
        keyed,
        [](const std::pair<double, std::uint32_t>& a, const std::pair<double, std::uint32_t>& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        },
        threads);
    for (std::size_t k = 0; k < throats.size(); ++k) {
        throats[k] = keyed[k].second;
    }
}

// Gives the throats at `throats` (positions) the rows that their count
// spreads to over `rows` (row indices, ascending in radius), widest first,
// each to a throat drawn at random among those still without a row whose
// narrower end (`ends`) is at least as wide. A row that fits no throat left
// goes to the throat with the widest narrower end.
void giveFittingRows(Network& network, const std::vector<double>& ends, std::vector<std::uint32_t> throats,
                     const std::vector<std::uint32_t>& rows, MersenneTwister& generator, const PhaseProgress& progress,
                     std::size_t& done, int threads)
{
    const std::size_t count = throats.size();
    sortByWiderEnd(throats, ends, threads);
    std::vector<std::uint32_t> pool;
    std::size_t nextToPool = 0;
    for (std::size_t given = 0; given < count; ++given) {
        progress.at(done++);
        const std::uint32_t rowIndex = rows[spreadRow(count - 1 - given, count, rows.size())];
        const ThroatDataRow& row = network.throatData[rowIndex];
        while (nextToPool < count && ends[throats[nextToPool]] >= row.radius) {
            pool.push_back(throats[nextToPool++]);
        }
        if (pool.empty()) {
            pool.push_back(throats[nextToPool++]);
            ++network.throatsWalkedDown;
        }
        const std::uint32_t drawn = drawBelow(generator, static_cast<std::uint32_t>(pool.size()));
        network.throatLinks[pool[drawn]].row = static_cast<std::int32_t>(rowIndex);
        pool[drawn] = pool.back();
        pool.pop_back();
    }
}

constexpr std::size_t throatsPerChunk = 1 << 14;

std::vector<double> narrowerEnds(const Network& network, int threads)
{
    std::vector<double> ends(network.throatLinks.size());
    parallelFor(ends.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            ends[t] = endRadius(network, network.throatLinks[t]);
        }
    });
    return ends;
}

std::vector<std::uint32_t> allPositions(std::size_t count)
{
    std::vector<std::uint32_t> positions(count);
    std::iota(positions.begin(), positions.end(), 0u);
    return positions;
}

// Items 0 .. count-1 listed by their cell (cellOf(item)), each list in item
// order and of its exact size: counted first, so no list holds spare room.
template <typename CellOf>
std::vector<std::vector<std::uint32_t>> byCell(std::size_t count, const CellOf& cellOf)
{
    std::vector<std::size_t> sizes(SizeClasses::cellCount, 0);
    for (std::size_t k = 0; k < count; ++k) {
        ++sizes[cellOf(k)];
    }
    std::vector<std::vector<std::uint32_t>> lists(SizeClasses::cellCount);
    for (std::size_t cell = 0; cell < lists.size(); ++cell) {
        lists[cell].reserve(sizes[cell]);
    }
    for (std::size_t k = 0; k < count; ++k) {
        lists[cellOf(k)].push_back(static_cast<std::uint32_t>(k));
    }
    return lists;
}

// The size class of a throat end: its pore's, or the reservoirs'.
int endClass(const NetworkGenerator& network, int id)
{
    return network.isPoreId(id) ? network.sizeClasses.classOf(network.poreById(id).radius)
                                : SizeClasses::reservoirClass;
}

// Items 0 .. count-1 by the cell `cellOf` gives each, in order within a
// cell; the cells found on the threads.
template <class CellOf>
std::vector<std::vector<std::uint32_t>> inCells(std::size_t count, int threads, CellOf cellOf)
{
    std::vector<std::uint8_t> cells(count);
    parallelFor(count, throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            cells[k] = static_cast<std::uint8_t>(cellOf(k));
        }
    });
    std::vector<std::vector<std::uint32_t>> members(SizeClasses::cellCount);
    for (std::size_t k = 0; k < count; ++k) {
        members[cells[k]].push_back(static_cast<std::uint32_t>(k));
    }
    return members;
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
    std::size_t done = 0;
    giveFittingRows(*this, narrowerEnds(*this, threads), allPositions(count), allPositions(throatData.size()),
                    generator, progress, done, threads);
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
    const std::vector<std::vector<std::uint32_t>> cellRows
        = inCells(throatData.size(), threads, [&](std::size_t r) { return rowPlaceCells[r] & ~boundaryRowBit; });
    std::vector<std::vector<std::uint32_t>> cellThroats = inCells(count, threads, [&](std::size_t t) {
        const ThroatLink& link = throatLinks[t];
        return SizeClasses::cellOf(endClass(*this, link.pore1), endClass(*this, link.pore2));
    });
    const std::vector<double> ends = narrowerEnds(*this, threads);
    const std::vector<std::uint32_t> wholeTable = allPositions(throatData.size());
    const PhaseProgress progress(observer, "assigning throat properties", count);
    std::size_t done = 0;
    for (std::size_t cell = 0; cell < SizeClasses::cellCount; ++cell) {
        if (cellThroats[cell].empty()) {
            continue;
        }
        const std::vector<std::uint32_t>& rows = cellRows[cell].empty() ? wholeTable : cellRows[cell];
        giveFittingRows(*this, ends, std::move(cellThroats[cell]), rows, generator, progress, done, threads);
    }
    progress.finished();
}

} // namespace eqnet

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "network/Network.h"
#include "network/ResampleStatistics.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Throat positions ordered by size key, equal keys (and NaNs, which sort
// last) by position: every throat has a rank of its own.
std::vector<std::uint32_t> throatsByKey(const Network& network)
{
    const std::vector<double>& keys = network.throatSizeKeys;
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keyLess(keys[a], keys[b]); });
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
void Network::assignThroatPropertiesOverWholeTable(PhaseObserver& observer)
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

// The rows of the spread ranks, widest first, each to a throat drawn at
// random among the throats still without a row whose two ends are at least
// as wide (the pool grows as the rows narrow). So every row of the table is
// used in its share, a throat is never wider than its end pores, and the
// size of a throat depends on its end pores only through that limit. A row
// that fits no throat left goes to the throat with the widest narrower end
// (counted in throatsWalkedDown); rows are never changed.
void Network::assignRandomFittingRows(MersenneTwister& generator, PhaseObserver& observer)
{
    const std::size_t count = throatLinks.size();
    if (count == 0) {
        return;
    }
    requireThroatRows(*this);
    std::vector<double> ends(count);
    for (std::size_t t = 0; t < count; ++t) {
        ends[t] = endRadius(*this, throatLinks[t]);
    }
    std::vector<std::uint32_t> widestEndsFirst(count);
    std::iota(widestEndsFirst.begin(), widestEndsFirst.end(), 0u);
    std::stable_sort(widestEndsFirst.begin(), widestEndsFirst.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return ends[a] > ends[b]; });

    std::vector<std::uint32_t> pool;
    std::size_t nextToPool = 0;
    const PhaseProgress progress(observer, "assigning throat properties", count);
    for (std::size_t done = 0; done < count; ++done) {
        progress.at(done);
        const std::size_t rowIndex = spreadRow(count - 1 - done, count, throatData.size());
        const ThroatDataRow& row = throatData[rowIndex];
        while (nextToPool < count && ends[widestEndsFirst[nextToPool]] >= row.radius) {
            pool.push_back(widestEndsFirst[nextToPool++]);
        }
        if (pool.empty()) {
            pool.push_back(widestEndsFirst[nextToPool++]);
            ++throatsWalkedDown;
        }
        const std::uint32_t drawn = drawBelow(generator, static_cast<std::uint32_t>(pool.size()));
        throatLinks[pool[drawn]].row = static_cast<std::int32_t>(rowIndex);
        pool[drawn] = pool.back();
        pool.pop_back();
    }
    progress.finished();
}

} // namespace eqnet

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"

namespace eqnet {

namespace {

// Throat positions ordered by size key, equal keys (and NaNs, which sort
// last) by position: every throat has a rank of its own.
std::vector<std::uint32_t> throatsByKey(const std::vector<Throat>& throats)
{
    std::vector<std::uint32_t> order(throats.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return keyLess(throats[a].sizeKey, throats[b].sizeKey);
    });
    return order;
}

// Row of rank `rank` of `throatCount` throats in a table of `rowCount` rows:
// the row at the middle of the rank's share, floor((2 rank + 1) R / (2 T)).
// With as many throats as rows that is the row of the same rank; with fewer
// throats the ranks spread over the whole table, with more each row serves
// its share of throats. Exact integer arithmetic.
std::size_t spreadRow(std::size_t rank, std::size_t throatCount, std::size_t rowCount)
{
    const auto numerator = (2 * static_cast<std::uint64_t>(rank) + 1) * static_cast<std::uint64_t>(rowCount);
    return static_cast<std::size_t>(numerator / (2 * static_cast<std::uint64_t>(throatCount)));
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

} // namespace

// Each throat takes the row that its rank among all throats' size keys
// spreads to over the whole table; a row wider than one of its end pores is
// replaced by the widest row that fits both (row 0 when none fits).
void Network::assignThroatPropertiesOverWholeTable(PhaseObserver& observer)
{
    if (throats.empty()) {
        return;
    }
    if (throatData.empty()) {
        throw RunError(std::string(throatStatisticsFileName) + ": the network has " + std::to_string(throats.size())
                       + " throats but the throat table has no rows (the desired number of throats in default.dat is "
                       + std::to_string(numThroatsDesired) + "); expected at least one row");
    }
    const std::vector<std::uint32_t> order = throatsByKey(throats);
    const PhaseProgress progress(observer, "assigning throat properties", throats.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        progress.at(rank);
        Throat& throat = throats[order[rank]];
        const std::size_t row = spreadRow(rank, throats.size(), throatData.size());
        const double endRadius = std::min(poreById(throat.pore1.id).radius, poreById(throat.pore2.id).radius);
        const std::size_t fitting = fittingRows(throatData, endRadius);
        std::size_t used = row;
        if (row >= fitting) {
            ++throatsWalkedDown;
            used = fitting > 0 ? fitting - 1 : 0;
        }
        if (used == 0) {
            ++throatsOnRowZero;
        }
        takeRow(throat, throatData[used]);
    }
    progress.finished();
}

} // namespace eqnet

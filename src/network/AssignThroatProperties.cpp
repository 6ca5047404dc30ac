#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// The smallest key position at or after a given one that has not been
// cleared yet (union-find with path halving; `size` when there is none).
class UnclearedPositions {
public:
    explicit UnclearedPositions(std::size_t size) : next(size + 1)
    {
        for (std::size_t k = 0; k <= size; ++k) {
            next[k] = static_cast<std::uint32_t>(k);
        }
    }

    std::size_t firstFrom(std::size_t position)
    {
        auto k = static_cast<std::uint32_t>(position);
        while (next[k] != k) {
            next[k] = next[next[k]];
            k = next[k];
        }
        return k;
    }

    // Returns false if the position was cleared already.
    bool clear(std::size_t position)
    {
        if (next[position] != position) {
            return false;
        }
        next[position] = static_cast<std::uint32_t>(position + 1);
        return true;
    }

private:
    std::vector<std::uint32_t> next;
};

// (value, index) pairs of items 0 .. count-1, sorted by value, equal values
// by index: a total order, so the result does not depend on the sorting
// algorithm. The pairs side by side: the sort reads no item records.
template <typename ValueOf>
std::vector<std::pair<double, std::uint32_t>> byValueThenIndex(std::size_t count, ValueOf valueOf)
{
    std::vector<std::pair<double, std::uint32_t>> pairs;
    reserveLarge(pairs, count);
    pairs.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        pairs[k] = {valueOf(k), static_cast<std::uint32_t>(k)};
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return detail::keyLess(a.first, b.first) || (!detail::keyLess(b.first, a.first) && a.second < b.second);
    });
    return pairs;
}

// Each throat's rank (where its key first stands in the sorted keys) and
// the end of its run of equal keys (all NaNs, which sort last, are one
// run), from one sort of (key, throat).
struct KeyRanks {
    std::vector<std::uint32_t> rankOf;
    std::vector<std::uint32_t> runEndOf;
};

KeyRanks rankKeys(const std::vector<double>& keys)
{
    KeyRanks ranks{std::vector<std::uint32_t>(keys.size()), std::vector<std::uint32_t>(keys.size())};
    const auto sorted = byValueThenIndex(keys.size(), [&](std::size_t t) { return keys[t]; });
    const auto sameKey = [](double a, double b) { return a == b || (a != a && b != b); };
    std::size_t runStart = 0;
    for (std::size_t p = 1; p <= sorted.size(); ++p) {
        if (p < sorted.size() && sameKey(sorted[p].first, sorted[runStart].first)) {
            continue;
        }
        for (std::size_t q = runStart; q < p; ++q) {
            ranks.rankOf[sorted[q].second] = static_cast<std::uint32_t>(runStart);
            ranks.runEndOf[sorted[q].second] = static_cast<std::uint32_t>(p);
        }
        runStart = p;
    }
    return ranks;
}

// For every pore and reservoir, how many rows have a radius within its
// radius (rows are sorted by radius, so those rows are a prefix): one sort
// of the pores and one merge instead of a search per throat.
std::vector<std::uint32_t> fittingRowCounts(const std::vector<Pore>& pores, const std::vector<ThroatDataRow>& rows)
{
    std::vector<std::uint32_t> fittingRows(pores.size());
    std::size_t fitting = 0;
    for (const auto& [radius, k] : byValueThenIndex(pores.size(), [&](std::size_t p) { return pores[p].radius; })) {
        while (fitting < rows.size() && rows[fitting].radius <= radius) {
            ++fitting;
        }
        fittingRows[k] = static_cast<std::uint32_t>(radius == radius ? fitting : 0);
    }
    return fittingRows;
}

// The key positions as throats clear them: where a throat's key still
// stands, or where it first stood once no position holds it any more.
class KeyPositions {
public:
    // Reads the sorted keys only here, before any position is cleared.
    explicit KeyPositions(const std::vector<double>& sortedKeys)
        : keyCount(sortedKeys.size()), uncleared(keyCount), firstCleared(keyCount),
          zeroBegin(static_cast<std::size_t>(
              std::lower_bound(sortedKeys.begin(), sortedKeys.end(), 0.0, detail::keyLess) - sortedKeys.begin())),
          zeroEnd(static_cast<std::size_t>(std::upper_bound(sortedKeys.begin(), sortedKeys.end(), 0.0, detail::keyLess)
                                           - sortedKeys.begin()))
    {
    }

    std::size_t of(double key, std::size_t rank, std::size_t runEnd)
    {
        if (key == 0.0) {
            const std::size_t firstZero = std::min(firstCleared, zeroBegin < zeroEnd ? zeroBegin : keyCount);
            return firstZero < keyCount ? firstZero : rank;
        }
        if (key == key) {
            const std::size_t holding = uncleared.firstFrom(rank);
            return holding < runEnd ? holding : rank;
        }
        return rank;
    }

    void clear(std::size_t position)
    {
        if (uncleared.clear(position)) {
            firstCleared = std::min(firstCleared, position);
        }
    }

private:
    std::size_t keyCount;
    UnclearedPositions uncleared;
    std::size_t firstCleared;
    std::size_t zeroBegin;
    std::size_t zeroEnd;
};

} // namespace

// Rank matching. Each throat takes the first key position that still holds
// its key (keys are sorted and cleared positions hold 0.0, so for a non-zero
// key that is the first uncleared position in its run of equal keys; for the
// key 0.0 it is the first cleared position or the start of the zero run,
// whichever comes first), then the highest row at or below it that fits both
// end pores. Because rows are sorted by radius, the rows that fit form a
// prefix, so no row-by-row walk is needed.
void requireThroatRows(const NetworkGenerator& network)
{
    if (network.throatData.empty()) {
        throw RunError(std::string(throatStatisticsFileName) + ": the network has "
                       + std::to_string(network.throatCount())
                       + " throats but the throat table has no rows (the desired number of throats in default.dat is "
                       + std::to_string(network.numThroatsDesired) + "); expected at least one row");
    }
}

void NetworkGenerator::assignThroatProperties(PhaseObserver& observer)
{
    if (throatLinks.empty()) {
        return;
    }
    requireThroatRows(*this);

    // sortedThroatSizeKeys holds the keys as the connection phase sorted them.
    const KeyRanks ranks = rankKeys(sizeKeysByThroat);
    const std::vector<std::uint32_t> fittingRows = fittingRowCounts(pores, throatData);
    KeyPositions positions(sortedThroatSizeKeys);
    const std::size_t lastRow = throatData.size() - 1;

    const PhaseProgress progress(observer, "assigning throat properties", throatLinks.size());
    for (std::size_t t = 0; t < throatLinks.size(); ++t) {
        progress.at(t);
        ThroatLink& link = throatLinks[t];
        const std::size_t position
            = std::min(positions.of(sizeKeysByThroat[t], ranks.rankOf[t], ranks.runEndOf[t]), lastRow);

        // Rows [0, fitting) have a radius within both end radii.
        const std::size_t fitting = std::min(fittingRows[static_cast<std::size_t>(link.pore1 - 1)],
                                             fittingRows[static_cast<std::size_t>(link.pore2 - 1)]);
        std::size_t used = position;
        if (position >= fitting) {
            ++throatsWalkedDown;
            used = fitting > 0 ? fitting - 1 : 0;
        }
        if (used == 0) {
            ++throatsOnRowZero;
        }

        link.row = static_cast<std::int32_t>(used);
        sortedThroatSizeKeys[used] = 0.0;
        positions.clear(used);
    }
    progress.finished();
}

} // namespace eqnet

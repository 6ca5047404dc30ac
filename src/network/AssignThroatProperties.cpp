#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "network/KeyRadixSort.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// Items per chunk of the parallel loops below: small, so that small
// networks are cut into several stretches too.
constexpr std::size_t itemsPerChunk = 1 << 10;

// The smallest key position at or after a given one that has not been
// cleared yet (union-find with path halving; `size` when there is none).
class UnclearedPositions {
public:
    UnclearedPositions(std::size_t size, int threads)
    {
        reserveLargeOnThreads(next, size + 1, threads);
        next.resize(size + 1);
        parallelFor(size + 1, itemsPerChunk * 16, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                next[k] = static_cast<std::uint32_t>(k);
            }
        });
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

    void prefetch(std::size_t position) const { __builtin_prefetch(&next[position], 1); }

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

// Throats ahead of the one being matched whose entries are fetched.
constexpr std::size_t prefetchDistance = 48;

// (value, index) pairs of items 0 .. count-1, sorted by value, equal values
// by index: a total order, so the result depends neither on the sorting
// algorithm (radix passes on one thread, merges of sorted stretches on
// several) nor on the threads. The pairs side by side: the sort reads no
// item records.
template <typename ValueOf>
std::vector<std::pair<double, std::uint32_t>> byValueThenIndex(std::size_t count, ValueOf valueOf, int threads)
{
    std::vector<std::pair<double, std::uint32_t>> pairs;
    reserveLargeOnThreads(pairs, count, threads);
    pairs.resize(count);
    parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            pairs[k] = {valueOf(k), static_cast<std::uint32_t>(k)};
        }
    });
    if (threads <= 1) {
        radixSortByKey(pairs);
        return pairs;
    }
    parallelSort(
        pairs,
        [](const auto& a, const auto& b) {
            return detail::keyLess(a.first, b.first) || (!detail::keyLess(b.first, a.first) && a.second < b.second);
        },
        threads);
    return pairs;
}

// Each throat's rank (where its key first stands in the sorted keys) and
// the end of its run of equal keys (all NaNs, which sort last, are one
// run), from one sort of (key, throat). The runs are found for stretches
// of the sorted pairs on all threads, each stretch looking past its ends
// for the rest of the runs it cuts.
struct KeyRanks {
    std::vector<std::uint32_t> rankOf;
    std::vector<std::uint32_t> runEndOf;
};

// When `sortedKeys` does not hold the keys yet, they are put there in order
// from the same sort: keys that keyLess leaves unordered are identical, so
// that is the order the connection's sort gives.
KeyRanks rankKeys(const std::vector<double>& keys, std::vector<double>& sortedKeys, int threads)
{
    // The ranks are made after the sort, whose merges take room of their own.
    const auto sorted = byValueThenIndex(
        keys.size(), [&](std::size_t t) { return keys[t]; }, threads);
    if (sortedKeys.size() != keys.size()) {
        sortedKeys.clear();
        reserveLargeOnThreads(sortedKeys, keys.size(), threads);
        sortedKeys.resize(keys.size());
        parallelFor(keys.size(), itemsPerChunk * 16, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                sortedKeys[k] = sorted[k].first;
            }
        });
    }
    KeyRanks ranks;
    for (std::vector<std::uint32_t>* table : {&ranks.rankOf, &ranks.runEndOf}) {
        reserveLargeOnThreads(*table, keys.size(), threads);
        table->resize(keys.size());
    }
    const auto sameKey = [](double a, double b) { return a == b || (a != a && b != b); };
    parallelFor(sorted.size(), itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        const double firstKey = sorted[begin].first;
        std::size_t runStart = static_cast<std::size_t>(
            std::partition_point(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(begin),
                                 [&](const auto& pair) { return !sameKey(pair.first, firstKey); })
            - sorted.begin());
        for (std::size_t p = begin; p < end;) {
            const double key = sorted[runStart].first;
            const auto keyGoesOn = [&](const auto& pair) { return sameKey(pair.first, key); };
            std::size_t runEnd = p + 1;
            while (runEnd < end && keyGoesOn(sorted[runEnd])) {
                ++runEnd;
            }
            if (runEnd == end) { // the run may go on into the next stretches
                runEnd = static_cast<std::size_t>(
                    std::partition_point(sorted.begin() + static_cast<std::ptrdiff_t>(end), sorted.end(), keyGoesOn)
                    - sorted.begin());
            }
            for (; p < std::min(runEnd, end); ++p) {
                ranks.rankOf[sorted[p].second] = static_cast<std::uint32_t>(runStart);
                ranks.runEndOf[sorted[p].second] = static_cast<std::uint32_t>(runEnd);
            }
            runStart = runEnd;
        }
    });
    return ranks;
}

// For every pore and reservoir, how many rows have a radius within its
// radius (rows are sorted by radius, NaNs last, so those rows are a
// prefix): one sort of the pores, then a merge over stretches of them on
// all threads, each stretch starting where a search of the rows puts it.
std::vector<std::uint32_t> fittingRowCounts(const std::vector<Pore>& pores, const std::vector<ThroatDataRow>& rows,
                                            int threads)
{
    std::vector<std::uint32_t> fittingRows;
    reserveLargeOnThreads(fittingRows, pores.size(), threads);
    fittingRows.resize(pores.size());
    const auto sorted = byValueThenIndex(
        pores.size(), [&](std::size_t p) { return pores[p].radius; }, threads);
    parallelFor(sorted.size(), itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        const double firstRadius = sorted[begin].first;
        auto fitting = static_cast<std::size_t>(
            std::partition_point(rows.begin(), rows.end(),
                                 [&](const ThroatDataRow& row) { return row.radius <= firstRadius; })
            - rows.begin());
        for (std::size_t q = begin; q < end; ++q) {
            const auto& [radius, k] = sorted[q];
            while (fitting < rows.size() && rows[fitting].radius <= radius) {
                ++fitting;
            }
            fittingRows[k] = static_cast<std::uint32_t>(radius == radius ? fitting : 0);
        }
    });
    return fittingRows;
}

// The key positions as throats clear them: where a throat's key still
// stands, or where it first stood once no position holds it any more.
class KeyPositions {
public:
    // Reads the sorted keys only here, before any position is cleared.
    KeyPositions(const std::vector<double>& sortedKeys, int threads)
        : keyCount(sortedKeys.size()), uncleared(keyCount, threads), firstCleared(keyCount),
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

    // Fetches where of(key, rank, ...) starts looking.
    void prefetch(std::size_t rank) const { uncleared.prefetch(rank); }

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

// Clears the key position each throat took (the loop above never reads the
// sorted keys, so this is left to the end and all threads): those stores,
// scattered over a large table, had been cache misses in the loop. Throats
// may share a position, so the stores are atomic.
void clearTakenKeys(const std::vector<ThroatLink>& links, std::vector<double>& sortedKeys, int threads)
{
    parallelFor(links.size(), itemsPerChunk * 16, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            std::atomic_ref<double>(sortedKeys[static_cast<std::size_t>(links[t].row)])
                .store(0.0, std::memory_order_relaxed);
        }
    });
}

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

void NetworkGenerator::assignThroatProperties(PhaseObserver& observer, int threads)
{
    if (throatLinks.empty()) {
        return;
    }
    requireThroatRows(*this);

    // sortedThroatSizeKeys holds the keys as the connection phase sorted them
    // (or, if it left them, as rankKeys does).
    const KeyRanks ranks = rankKeys(sizeKeysByThroat, sortedThroatSizeKeys, threads);
    const std::vector<std::uint32_t> fittingRows = fittingRowCounts(pores, throatData, threads);
    KeyPositions positions(sortedThroatSizeKeys, threads);
    const std::size_t lastRow = throatData.size() - 1;

    const PhaseProgress progress(observer, "assigning throat properties", throatLinks.size());
    for (std::size_t t = 0; t < throatLinks.size(); ++t) {
        progress.at(t);
        if (t + prefetchDistance < throatLinks.size()) {
            // What a throat further on reads, scattered over large tables.
            const ThroatLink& ahead = throatLinks[t + prefetchDistance];
            __builtin_prefetch(&fittingRows[static_cast<std::size_t>(ahead.pore1 - 1)]);
            __builtin_prefetch(&fittingRows[static_cast<std::size_t>(ahead.pore2 - 1)]);
            positions.prefetch(ranks.rankOf[t + prefetchDistance]);
        }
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
        positions.clear(used);
    }
    clearTakenKeys(throatLinks, sortedThroatSizeKeys, threads);
    progress.finished();
}

} // namespace eqnet

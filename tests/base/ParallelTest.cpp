#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "base/Parallel.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

TEST(Parallel, EveryItemOnceInChunksAndTheFirstFailureRethrown)
{
    for (const int threads : {1, 3, 8}) {
        // No items, a single one, and two counts that 64 does not divide: 999 leaves a last chunk
        // of 39, 10000 one of 16.
        for (const std::size_t count : {0u, 1u, 999u, 10000u}) {
            std::vector<std::atomic<int>> seen(count);
            std::atomic<std::size_t> largestWorker{0};
            parallelFor(count, 64, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
                EXPECT_LE(end - begin, 64u);
                EXPECT_EQ(begin % 64, 0u);
                largestWorker = std::max<std::size_t>(largestWorker, worker);
                for (std::size_t k = begin; k < end; ++k) {
                    ++seen[k];
                }
            });
            // With a count of 0 this holds trivially; otherwise a skipped item shows as 0 and a
            // repeated one as 2 or more.
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; }));
            EXPECT_LT(largestWorker.load(), static_cast<std::size_t>(threads));
        }
        EXPECT_THROW(parallelFor(1000, 10, threads,
                                 [](std::size_t, std::size_t begin, std::size_t) {
                                     // Chunks of 10 make 500 the start of chunk 50, so exactly one
                                     // chunk throws, well inside the range.
                                     if (begin == 500) {
                                         throw std::runtime_error("chunk 50");
                                     }
                                 }),
                     std::runtime_error);
    }
}

TEST(Parallel, SimultaneousAndNestedCallsShareThePoolWithoutWaitingOnEachOther)
{
    // Four threads at once, each a loop whose chunks run loops of their own:
    // every item once, and within one loop no two chunks at the same time
    // on the same worker (its scratch space would be shared).
    constexpr std::size_t outer = 40;
    constexpr std::size_t inner = 3000;
    constexpr int threads = 6;
    std::vector<std::atomic<int>> seen(4 * outer * inner);
    std::atomic<int> sharedWorkers{0};
    const auto loop = [&](std::size_t count, std::size_t grain, const auto& each) {
        std::vector<std::atomic<int>> busy(threads);
        parallelFor(count, grain, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
            sharedWorkers += busy[worker]++ != 0;
            for (std::size_t k = begin; k < end; ++k) {
                each(k);
            }
            --busy[worker];
        });
    };
    std::vector<std::thread> callers;
    for (std::size_t caller = 0; caller < 4; ++caller) {
        callers.emplace_back([&, caller] {
            loop(outer, 1, [&](std::size_t o) {
                loop(inner, 100, [&](std::size_t i) { ++seen[(caller * outer + o) * inner + i]; });
            });
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; }));
    EXPECT_EQ(sharedWorkers.load(), 0);
}

TEST(Parallel, SortGivesTheSortedSequenceForAnyThreadCount)
{
    // Many equal keys, ordered by a second field in the comparison, so the
    // order is total and the result must be the same sequence.
    MersenneTwister draws;
    // A fixed seed gives the same items on every run, so a failure can be repeated.
    draws.seedWithWord(4u);
    std::vector<std::pair<int, int>> items(300000);
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The index as second field makes every pair distinct, though about 300 items share each
        // key.
        items[k] = {static_cast<int>(draws.nextWord() % 1000), static_cast<int>(k)};
    }
    std::vector<std::pair<int, int>> expected = items;
    std::sort(expected.begin(), expected.end());
    // Plain values with many repeats: pieces of a merge cut between equal
    // values must neither lose nor repeat any.
    std::vector<int> values(items.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Only seven different values among 300000, so long runs of equal values are certain to
        // meet the cuts.
        values[k] = items[k].first % 7;
    }
    std::vector<int> expectedValues = values;
    std::sort(expectedValues.begin(), expectedValues.end());
    for (const int threads : {1, 2, 3, 16}) {
        // parallelSort() works in place, so each thread count starts from a fresh unsorted copy.
        std::vector<std::pair<int, int>> sorted = items;
        parallelSort(sorted, std::less<>{}, threads);
        EXPECT_EQ(sorted, expected) << threads << " threads";
        std::vector<int> sortedValues = values;
        parallelSort(sortedValues, std::less<>{}, threads);
        EXPECT_EQ(sortedValues, expectedValues) << threads << " threads";
    }
}

} // namespace
} // namespace eqnet

/*
 * Tests parallelRounds() through what its two callbacks see: prepare returns the number of items
 * of the next round, 0 to stop, and the body runs once for each item. The callbacks share plain
 * variables, which is sound only if no body runs during a prepare, so the tests depend on that
 * ordering as well as check it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "base/ParallelRounds.h"

namespace eqnet {
namespace {

// Rounds of 1 to 40 items; each body writes its slot, and each prepare
// checks that every slot of the round before was written once, by that
// round, before the next round's items are handed out.
TEST(ParallelRounds, EveryItemOnceAndEachRoundDoneBeforeTheNextIsPrepared)
{
    for (const int threads : {1, 3, 8}) {
        constexpr std::size_t rounds = 300;
        std::vector<std::atomic<std::size_t>> slots(40);
        std::vector<std::atomic<int>> runs(40);
        std::size_t round = 0;
        std::size_t count = 0;
        std::size_t wrong = 0;
        std::atomic<std::size_t> largestWorker{0};
        parallelRounds(
            threads,
            [&]() {
                for (std::size_t slot = 0; slot < count; ++slot) {
                    // `round` and `count` still describe the round just finished here; on the
                    // first call `count` is 0 and nothing is checked. Slots stay below 40, so
                    // round * 100 + slot differs for every round and slot.
                    wrong += slots[slot] != round * 100 + slot || runs[slot] != 1 ? std::size_t{1} : std::size_t{0};
                    runs[slot] = 0;
                }
                ++round;
                // Round 1 has 8 items, round 17 has 40 and round 40 has 1. The 0 that ends the
                // loop comes from one extra prepare, hence rounds + 1 below.
                count = round > rounds ? 0 : 1 + (round * 7) % 40;
                return count;
            },
            [&](std::size_t worker, std::size_t slot) {
                slots[slot] = round * 100 + slot;
                ++runs[slot];
                if (worker > largestWorker) {
                    largestWorker = worker;
                }
            });
        EXPECT_EQ(wrong, 0u) << threads << " threads";
        EXPECT_EQ(round, rounds + 1);
        EXPECT_LT(largestWorker.load(), static_cast<std::size_t>(threads));
    }
}

TEST(ParallelRounds, TheFirstFailureOfABodyOrOfAPrepareIsRethrown)
{
    for (const int threads : {1, 4}) {
        int prepared = 0;
        EXPECT_THROW(parallelRounds(
                         threads,
                         [&]() {
                             ++prepared;
                             return std::size_t{10};
                         },
                         [&](std::size_t, std::size_t slot) {
                             // Fails in the third round, after two complete ones, so a pool
                             // already in use has to stop.
                             if (prepared == 3 && slot == 5) {
                                 throw std::runtime_error("body");
                             }
                         }),
                     std::runtime_error);
        EXPECT_EQ(prepared, 3) << "no round is prepared after the one that failed";
        EXPECT_THROW(parallelRounds(
                         threads, [&]() -> std::size_t { throw std::invalid_argument("prepare"); },
                         [](std::size_t, std::size_t) {}),
                     std::invalid_argument);
    }
}

} // namespace
} // namespace eqnet

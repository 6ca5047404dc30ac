/*
 * Checks both radix sorts bit for bit against the standard comparison sorts on the same input.
 * Each round draws one list of key and index pairs and copies out its keys, so the key-only sort
 * and the pair sort face the same awkward values. The expected orders are built from copies taken
 * before the sorts run in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "network/KeyRadixSort.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

TEST(KeyRadixSort, GivesTheOrderOfKeyLessThenIndexOrBitsForAwkwardKeys)
{
    // Keys from a small pool, so that runs of equal keys are long: NaNs of
    // both signs and two payloads, both zeros, infinities, negative values,
    // subnormals and values that differ in their lowest bit only.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> pool{nan,
                                   -nan,
                                   std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 1),
                                   0.0,
                                   -0.0,
                                   INFINITY,
                                   -INFINITY,
                                   -2.5,
                                   -1e-300,
                                   std::numeric_limits<double>::denorm_min(),
                                   1.0,
                                   std::nextafter(1.0, 2.0),
                                   3.0e7,
                                   -3.0e7};
    MersenneTwister generator;
    generator.seedWithWord(3u);
    for (const std::size_t count : {0u, 1u, 2u, 5000u}) {
        std::vector<std::pair<double, std::uint32_t>> pairs(count);
        for (std::size_t k = 0; k < count; ++k) {
            // One draw serves both branches and must stay below 1 to index inside the pool. At k =
            // 3 a draw of 0.5 picks pool[7], which is -2.5; at k = 41 a draw of 0.75 gives 0.25 *
            // 1e-19.
            const double drawn = generator.nextUnit(1.0);
            // Every third key from the pool, the others spread widely.
            const double key = k % 3 == 0 ? pool[static_cast<std::size_t>(drawn * static_cast<double>(pool.size()))]
                                          : (drawn - 0.5) * std::pow(10.0, static_cast<double>(k % 40) - 20.0);
            pairs[k] = {key, static_cast<std::uint32_t>(k)};
        }
        std::vector<double> keys(count);
        std::transform(pairs.begin(), pairs.end(), keys.begin(), [](const auto& pair) { return pair.first; });
        auto expectedKeys = keys;
        // Bare keys carry no index, so ties under keyLess are settled by bit pattern; otherwise
        // std::sort could leave them in any order and the bitwise comparison below would have no
        // single answer.
        std::sort(expectedKeys.begin(), expectedKeys.end(), [](double a, double b) {
            return detail::keyLess(a, b)
                || (!detail::keyLess(b, a) && std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b));
        });
        radixSortKeys(keys);
        for (std::size_t k = 0; k < count; ++k) {
            // Bits are compared because == would fail for equal NaNs and pass for 0.0 against
            // -0.0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(keys[k]), std::bit_cast<std::uint64_t>(expectedKeys[k]))
                << "key " << k << " of " << count;
        }
        auto expected = pairs;
        // The indices ascend in the input, so a stable sort keeps them ascending within each run
        // of equal keys.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return detail::keyLess(a.first, b.first); });
        radixSortByKey(pairs);
        ASSERT_EQ(pairs.size(), expected.size());
        for (std::size_t k = 0; k < count; ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(pairs[k].first), std::bit_cast<std::uint64_t>(expected[k].first))
                << "place " << k << " of " << count;
            // Catches swapped pairs whose keys are identical in every bit.
            EXPECT_EQ(pairs[k].second, expected[k].second) << "place " << k << " of " << count;
        }
    }
}

} // namespace
} // namespace eqnet

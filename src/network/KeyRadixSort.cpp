#include "network/KeyRadixSort.h"

#include <array>
#include <bit>
#include <cstddef>

#include "base/LargeArrays.h"

namespace eqnet {

namespace {

constexpr int digitBits = 11;
constexpr std::size_t bucketCount = std::size_t{1} << digitBits;
constexpr int passes = (64 + digitBits - 1) / digitBits;

// Unsigned integers in the order of keyLess: every NaN the largest, -0 as
// +0, negative values with all bits turned (larger magnitudes lower),
// others with the sign bit set.
std::uint64_t orderedBits(double key)
{
    if (key != key) {
        return ~std::uint64_t{0};
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(key == 0.0 ? 0.0 : key);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::size_t digitOf(double key, int pass)
{
    return static_cast<std::size_t>(orderedBits(key) >> (pass * digitBits)) & (bucketCount - 1);
}

} // namespace

void radixSortByKey(std::vector<std::pair<double, std::uint32_t>>& pairs)
{
    const std::size_t count = pairs.size();
    if (count < 2) {
        return;
    }
    std::vector<std::array<std::size_t, bucketCount>> starts(passes);
    for (const auto& pair : pairs) {
        const std::uint64_t bits = orderedBits(pair.first);
        for (int pass = 0; pass < passes; ++pass) {
            ++starts[static_cast<std::size_t>(pass)][(bits >> (pass * digitBits)) & (bucketCount - 1)];
        }
    }
    std::vector<std::pair<double, std::uint32_t>> other;
    for (int pass = 0; pass < passes; ++pass) {
        auto& start = starts[static_cast<std::size_t>(pass)];
        if (start[digitOf(pairs[0].first, pass)] == count) {
            continue; // one digit for all: the pass would keep the order
        }
        std::size_t sum = 0;
        for (std::size_t& bucket : start) {
            sum += std::exchange(bucket, sum);
        }
        if (other.empty()) {
            reserveLarge(other, count);
            other.resize(count);
        }
        for (const auto& pair : pairs) {
            other[start[digitOf(pair.first, pass)]++] = pair;
        }
        pairs.swap(other);
    }
}

} // namespace eqnet

#include "network/KeyRadixSort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "base/LargeArrays.h"
#include "network/NetworkGenerator.h"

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

// Stable radix passes over the ordered bits of keyOf(item), least
// significant digit first; a pass whose digit all items share is skipped.
template <typename T, typename KeyOf>
void radixPasses(std::vector<T>& items, KeyOf keyOf)
{
    const std::size_t count = items.size();
    if (count < 2) {
        return;
    }
    std::vector<std::array<std::size_t, bucketCount>> starts(passes);
    for (const T& item : items) {
        const std::uint64_t bits = orderedBits(keyOf(item));
        for (int pass = 0; pass < passes; ++pass) {
            ++starts[static_cast<std::size_t>(pass)][(bits >> (pass * digitBits)) & (bucketCount - 1)];
        }
    }
    std::vector<T> other;
    for (int pass = 0; pass < passes; ++pass) {
        auto& start = starts[static_cast<std::size_t>(pass)];
        if (start[digitOf(keyOf(items[0]), pass)] == count) {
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
        for (const T& item : items) {
            other[start[digitOf(keyOf(item), pass)]++] = item;
        }
        items.swap(other);
    }
}

} // namespace

void radixSortByKey(std::vector<std::pair<double, std::uint32_t>>& pairs)
{
    radixPasses(pairs, [](const std::pair<double, std::uint32_t>& pair) { return pair.first; });
}

void radixSortKeys(std::vector<double>& keys)
{
    radixPasses(keys, [](double key) { return key; });
    // Only the zeros and the NaNs share ordered bits without sharing all
    // bits; each lies in one run, put in the order of its bits.
    const auto bitsLess
        = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b); };
    const auto zeros = std::equal_range(keys.begin(), keys.end(), 0.0, detail::keyLess);
    std::sort(zeros.first, zeros.second, bitsLess);
    const auto nans = std::find_if(keys.begin(), keys.end(), [](double key) { return key != key; });
    std::sort(nans, keys.end(), bitsLess);
}

} // namespace eqnet

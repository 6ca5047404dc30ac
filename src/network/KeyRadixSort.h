#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace eqnet {

// Sorts (key, index) pairs in the order of detail::keyLess on the keys (NaN
// last, -0 equal to +0), pairs of equal keys kept in the order they come:
// for pairs in index order that is the total order (key, index), so the
// result is that of any sort by it. Radix passes over the keys' bits, so
// the work grows linearly with the count (a comparison sort's grows with
// count × log count); on one thread, with room for a second copy.
void radixSortByKey(std::vector<std::pair<double, std::uint32_t>>& pairs);

// Sorts keys in the order of keyLess, keys it leaves unordered (the zeros,
// the NaNs) by their bits: a total order, so the one sequence any sort by
// it gives.
void radixSortKeys(std::vector<double>& keys);

} // namespace eqnet

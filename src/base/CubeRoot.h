#pragma once

#include <cstdint>

namespace eqnet {

// The double nearest to the real cube root of numerator / denominator, for
// whole numbers from 1 to 4294967295. Exact: the result is settled by
// integer comparisons with the cubes of the midpoints between neighbouring
// doubles, so it is the same on every machine whatever the C library's
// cbrt returns (that is only the starting guess). The cube root of 8 / 1 is
// exactly 2, that of 1 / 8 exactly 0.5.
double cubeRootOfRatio(std::uint32_t numerator, std::uint32_t denominator);

} // namespace eqnet

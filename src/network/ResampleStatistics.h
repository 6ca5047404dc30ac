#pragma once

#include <cstdint>

#include "input/Statistics.h"
#include "random/MersenneTwister.h"

namespace eqnet {

// A whole number from 0 to bound - 1 (bound at least 1), every one equally
// likely: 32-bit words w are drawn until w >= 2^32 mod bound, and the
// result is w mod bound. Integer arithmetic only, so the same on every
// machine.
std::uint32_t drawBelow(MersenneTwister& generator, std::uint32_t bound);

// round(pores × sampleThroats / samplePores), halves rounded up, in exact
// integer arithmetic (samplePores at least 1).
std::int64_t resampledThroatCount(std::int64_t pores, std::int64_t samplePores, std::int64_t sampleThroats);

// A statistically equivalent sample of `pores` pore rows. The generator is
// seeded with the seed word; then `pores` pore rows are drawn, each a whole
// row of the sample picked by drawBelow(P), and after them
// resampledThroatCount(pores, P, T) throat rows picked by drawBelow(T) (P
// and T: the sample's pore and throat counts). Every box length is
// multiplied by cubeRootOfRatio(pores, P), the double nearest to
// (pores / P)^(1/3), so the pore density stays the sample's. A drawn
// throat row takes its row of throatEnds along, when the sample has them
// (the same draws as without them).
// A sample without pore rows, or more than 2147483647 throat rows, is a
// RunError; `pores` must be at least 1.
Statistics resampleStatistics(const Statistics& sample, int pores, std::uint32_t seed);

} // namespace eqnet

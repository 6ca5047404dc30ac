/*
 * Draws whole rows of a sample with replacement to make a table of another size, and scales the
 * box to match. The inputs and the throat count are checked before anything is drawn. A single
 * seeded generator then serves the pore rows first and the throat rows after them, so an added,
 * dropped or reordered draw changes the result for a given seed.
 */
#include "network/ResampleStatistics.h"

#include <climits>
#include <string>

#include "base/CubeRoot.h"
#include "base/RunError.h"

namespace eqnet {

std::uint32_t drawBelow(MersenneTwister& generator, std::uint32_t bound)
{
    // Words below 2^32 mod bound are drawn again. That remainder is below
    // bound, so a word at or above bound is kept without working it out.
    for (;;) {
        // With bound 6, 2^32 mod 6 is 4: words 0 to 3 are redrawn, and the words left are a
        // multiple of 6 in number, so no remainder is favoured.
        const std::uint32_t word = generator.nextWord();
        // 2^32 mod bound, in 32-bit arithmetic: (2^32 - bound) mod bound.
        if (word >= bound || word >= (0u - bound) % bound) {
            return word % bound;
        }
    }
}

// For 5 pores from a sample of 2 pores and 3 throats: (2·5·3 + 2) / 4 = 8, which is 7.5 rounded
// up.
std::int64_t resampledThroatCount(std::int64_t pores, std::int64_t samplePores, std::int64_t sampleThroats)
{
    // floor((2·N·T + P) / (2·P)); below 2^63 for counts below 2^31.
    return (2 * pores * sampleThroats + samplePores) / (2 * samplePores);
}

namespace {

template <typename Row>
std::vector<Row> drawRows(MersenneTwister& generator, const std::vector<Row>& source, std::size_t count)
{
    std::vector<Row> rows;
    rows.reserve(count);
    // An empty source gives bound 0, which drawBelow can't take; it is harmless only with count 0,
    // as for a sample without throats, whose throat count comes out as 0.
    const auto bound = static_cast<std::uint32_t>(source.size());
    for (std::size_t k = 0; k < count; ++k) {
        rows.push_back(source[drawBelow(generator, bound)]);
    }
    return rows;
}

} // namespace

Statistics resampleStatistics(const Statistics& sample, int pores, std::uint32_t seed)
{
    if (pores < 1) {
        throw RunError("a resample of " + std::to_string(pores) + " pores; expected a whole number of at least 1");
    }
    if (sample.pores.empty()) {
        throw RunError("the sample has no pore rows to draw from; expected at least one pore");
    }
    const auto samplePores = static_cast<std::int64_t>(sample.pores.size());
    const auto sampleThroats = static_cast<std::int64_t>(sample.throats.size());
    const std::int64_t throats = resampledThroatCount(pores, samplePores, sampleThroats);
    if (throats > INT_MAX) {
        throw RunError("--pores " + std::to_string(pores) + " needs " + std::to_string(throats)
                       + " throat rows; expected at most 2147483647 (fewer pores)");
    }

    MersenneTwister generator;
    generator.seedWithWord(seed);
    Statistics result;
    result.pores = drawRows(generator, sample.pores, static_cast<std::size_t>(pores));
    if (hasThroatEnds(sample)) {
        // A throat row and its place in the network are drawn together.
        const auto bound = static_cast<std::uint32_t>(sample.throats.size());
        result.throats.reserve(static_cast<std::size_t>(throats));
        result.throatEnds.reserve(static_cast<std::size_t>(throats));
        for (std::int64_t k = 0; k < throats; ++k) {
            // One draw serves both tables, which keeps their rows paired by index.
            const std::uint32_t row = drawBelow(generator, bound);
            result.throats.push_back(sample.throats[row]);
            result.throatEnds.push_back(sample.throatEnds[row]);
        }
    } else {
        result.throats = drawRows(generator, sample.throats, static_cast<std::size_t>(throats));
    }

    // 800 pores from a sample of 100 give a scale of 2, hence 8 times the volume.
    const double scale = cubeRootOfRatio(static_cast<std::uint32_t>(pores), static_cast<std::uint32_t>(samplePores));
    result.lengthX = sample.lengthX * scale;
    result.lengthY = sample.lengthY * scale;
    result.lengthZ = sample.lengthZ * scale;
    return result;
}

} // namespace eqnet

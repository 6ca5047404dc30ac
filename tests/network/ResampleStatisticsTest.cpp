/*
 * Checks how a sample's pore and throat rows are drawn at random, with repeats, to make statistics
 * for another number of pores. The bounded draw and the throat count are tested alone first, then
 * resampleStatistics as a whole. The sample rows are made distinct so that a drawn row can be
 * traced back to its index, which lets tests compare plain index lists. Those lists depend on the
 * seed and on pore rows being drawn before throat rows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CubeRoot.h"
#include "base/RunError.h"
#include "network/ResampleStatistics.h"

namespace eqnet {
namespace {

// Rows told apart by every field, so a drawn row names its source row.
Statistics numberedSample(int pores, int throats)
{
    Statistics sample;
    sample.lengthX = 0.002103733;
    sample.lengthY = 0.001;
    sample.lengthZ = 3e-4;
    for (int k = 0; k < pores; ++k) {
        const double v = static_cast<double>(k + 1);
        // Coordination numbers repeat every seven rows; the other fields grow with k and keep the
        // rows distinct.
        sample.pores.push_back({.coordinationNumber = k % 7,
                                .length = 2e-5 * v,
                                .volume = 1e-14 * v,
                                .radius = 1e-5 * v,
                                .shapeFactor = 0.03 + 1e-4 * v});
    }
    for (int k = 0; k < throats; ++k) {
        const double v = static_cast<double>(k + 1);
        sample.throats.push_back({.radius = 1e-6 * v,
                                  .totalLength = 1e-4 * v,
                                  .length = 3e-5 * v,
                                  .volume = 1e-15 * v,
                                  .shapeFactor = 0.02 + 1e-4 * v});
    }
    return sample;
}

// Index of the source row, or -1 if no row has all of these fields.
int sourcePore(const Statistics& sample, const PoreDataRow& row)
{
    // Exact equality works because a drawn row is an unchanged copy. A row mixed from two source
    // rows matches none and gives -1.
    for (std::size_t k = 0; k < sample.pores.size(); ++k) {
        const PoreDataRow& s = sample.pores[k];
        if (s.coordinationNumber == row.coordinationNumber && s.volume == row.volume && s.radius == row.radius
            && s.shapeFactor == row.shapeFactor && s.length == row.length) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

int sourceThroat(const Statistics& sample, const ThroatDataRow& row)
{
    for (std::size_t k = 0; k < sample.throats.size(); ++k) {
        const ThroatDataRow& s = sample.throats[k];
        if (s.radius == row.radius && s.shapeFactor == row.shapeFactor && s.totalLength == row.totalLength
            && s.length == row.length && s.volume == row.volume) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

TEST(DrawBelow, TakesWordsModuloTheBoundAndRejectsTheUnevenLowWords)
{
    // MT19937 seeded with 5489 gives 3499211612, 581869302, 3890346734.
    // For the bound 2^31 + 1, words below 2^32 mod bound = 2147483647 are
    // rejected: the first word is kept, the second rejected, the third kept.
    MersenneTwister generator;
    generator.seedWithWord(5489);
    const std::uint32_t bound = 2147483649u;
    // The kept word is reduced by remainder: 3499211612 gives 1351727963.
    EXPECT_EQ(drawBelow(generator, bound), 3499211612u % bound);
    EXPECT_EQ(drawBelow(generator, bound), 3890346734u % bound);

    MersenneTwister single;
    single.seedWithWord(5489);
    // 2^32 mod 1 is 0, so no word is too low, but one is still consumed even though the result can
    // only be 0.
    EXPECT_EQ(drawBelow(single, 1), 0u);
    EXPECT_EQ(single.nextWord(), 581869302u); // one word taken, none rejected
}

TEST(ResampledThroatCount, RoundsTheExactRatioHalvesUp)
{
    struct Case {
        std::int64_t pores, samplePores, sampleThroats, expected;
    };
    // 1 * 1 / 2 = 0.5 gives 1, where rounding halves to even would give 0; 7 * 5 / 3 = 11.67 gives
    // 12. The last product, near 4.6e18, fits in 64 bits but needs more digits than a double
    // holds, so it has to be worked out in integers.
    const Case cases[] = {
        {6000, 6000, 12000, 12000},
        {12000, 6000, 12000, 24000},
        {1, 2, 1, 1},
        {3, 2, 1, 2},
        {1, 3, 1, 0},
        {2, 3, 1, 1},
        {5, 7, 0, 0},
        {7, 3, 5, 12},
        {INT_MAX, 1, INT_MAX, std::int64_t{INT_MAX} * INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resampledThroatCount(c.pores, c.samplePores, c.sampleThroats), c.expected)
            << c.pores << " x " << c.sampleThroats << " / " << c.samplePores;
    }
}

// Seed 2024: pore rows drawn below 3, then throat rows below 5, worked out
// with an independent MT19937 and the documented bounded draw.
TEST(ResampleStatistics, DrawsPoreRowsThenThroatRowsInTheDocumentedWay)
{
    // Seven pores from a sample of 3 pores and 5 throats need 7 * 5 / 3 = 11.67, so 12 throat
    // rows.
    const Statistics sample = numberedSample(3, 5);
    const Statistics drawn = resampleStatistics(sample, 7, 2024);
    // Indices into the sample; the repeats show that a drawn row stays available for later draws.
    const std::vector<int> expectedPores{2, 2, 1, 2, 0, 2, 1};
    const std::vector<int> expectedThroats{1, 3, 4, 2, 4, 1, 3, 0, 3, 1, 0, 1};
    std::vector<int> pores;
    for (const PoreDataRow& row : drawn.pores) {
        pores.push_back(sourcePore(sample, row));
    }
    std::vector<int> throats;
    for (const ThroatDataRow& row : drawn.throats) {
        throats.push_back(sourceThroat(sample, row));
    }
    EXPECT_EQ(pores, expectedPores);
    EXPECT_EQ(throats, expectedThroats);
}

TEST(ResampleStatistics, EveryRowIsARowOfTheSampleAndTheBoxKeepsThePoreDensity)
{
    const Statistics sample = numberedSample(50, 97);
    // Sizes below, equal to and above the 50 source rows. One pore gives 97 / 50 = 1.94, so 2
    // throats.
    for (const int pores : {1, 37, 50, 400, 1234}) {
        const Statistics drawn = resampleStatistics(sample, pores, 99);
        ASSERT_EQ(drawn.pores.size(), static_cast<std::size_t>(pores));
        EXPECT_EQ(static_cast<std::int64_t>(drawn.throats.size()), resampledThroatCount(pores, 50, 97));
        for (const PoreDataRow& row : drawn.pores) {
            EXPECT_GE(sourcePore(sample, row), 0);
        }
        for (const ThroatDataRow& row : drawn.throats) {
            EXPECT_GE(sourceThroat(sample, row), 0);
        }
        // Box volume grows with the pore count, so each edge grows with its cube root. Equality is
        // exact, so the code has to arrive at this very factor.
        const double scale = cubeRootOfRatio(static_cast<std::uint32_t>(pores), 50);
        EXPECT_EQ(drawn.lengthX, sample.lengthX * scale) << pores;
        EXPECT_EQ(drawn.lengthY, sample.lengthY * scale) << pores;
        EXPECT_EQ(drawn.lengthZ, sample.lengthZ * scale) << pores;
    }
    // Eight times the pores: twice the edge, exactly.
    const Statistics eightfold = resampleStatistics(sample, 400, 5);
    // The loop above takes its scale from cubeRootOfRatio; here the factor is fixed by hand: 400 /
    // 50 = 8, whose cube root is 2.
    EXPECT_EQ(eightfold.lengthX, 2.0 * sample.lengthX);
    EXPECT_EQ(eightfold.lengthY, 2.0 * sample.lengthY);
    EXPECT_EQ(eightfold.lengthZ, 2.0 * sample.lengthZ);
}

TEST(ResampleStatistics, DrawsEveryRowOfTheSampleGivenEnoughDraws)
{
    const Statistics sample = numberedSample(10, 20);
    const Statistics drawn = resampleStatistics(sample, 1000, 3);
    std::vector<int> poreHits(10, 0);
    for (const PoreDataRow& row : drawn.pores) {
        ++poreHits[static_cast<std::size_t>(sourcePore(sample, row))];
    }
    std::vector<int> throatHits(20, 0);
    for (const ThroatDataRow& row : drawn.throats) {
        ++throatHits[static_cast<std::size_t>(sourceThroat(sample, row))];
    }
    // 1000 draws of 10 rows and 2000 of 20: about 100 each; far outside
    // 50 to 150 only if the draw is skewed.
    for (const int hits : poreHits) {
        // One standard deviation is about 9.5 hits, so the limits are more than five away; with
        // the seed fixed, the counts do not vary between runs.
        EXPECT_GT(hits, 50);
        EXPECT_LT(hits, 150);
    }
    for (const int hits : throatHits) {
        EXPECT_GT(hits, 50);
        EXPECT_LT(hits, 150);
    }
}

TEST(ResampleStatistics, SameSeedSameRowsOtherSeedOtherRows)
{
    const Statistics sample = numberedSample(40, 80);
    const Statistics a = resampleStatistics(sample, 100, 17);
    const Statistics b = resampleStatistics(sample, 100, 17);
    const Statistics c = resampleStatistics(sample, 100, 18);
    // Only the pore rows are compared, through their source indices.
    auto poreSources = [&](const Statistics& s) {
        std::vector<int> sources;
        for (const PoreDataRow& row : s.pores) {
            sources.push_back(sourcePore(sample, row));
        }
        return sources;
    };
    EXPECT_EQ(poreSources(a), poreSources(b));
    // One differing index among the 100 is enough.
    EXPECT_NE(poreSources(a), poreSources(c));
}

TEST(ResampleStatistics, RefusesWhatCannotBeDrawn)
{
    struct Case {
        Statistics sample;
        int pores;
        std::string message;
    };
    // Each case breaks one rule. In the last, 3 throats for each of 2147483647 pores make
    // 6442450941 rows, past the int limit.
    const Case cases[] = {
        {numberedSample(0, 4), 10, "the sample has no pore rows to draw from; expected at least one pore"},
        {numberedSample(5, 4), 0, "a resample of 0 pores; expected a whole number of at least 1"},
        {numberedSample(1, 3), INT_MAX,
         "--pores 2147483647 needs 6442450941 throat rows; expected at most 2147483647 (fewer pores)"},
    };
    for (const Case& c : cases) {
        try {
            resampleStatistics(c.sample, c.pores, 1);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const RunError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace eqnet

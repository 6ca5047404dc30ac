#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunFolder.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

TEST(MersenneTwister, OneWordSeedGivesReferenceOutput)
{
    MersenneTwister generator;
    generator.initFromWord(5489u);
    generator.refill();
    EXPECT_EQ(generator.nextWord(), 3499211612u);
    EXPECT_EQ(generator.nextWord(), 581869302u);
    EXPECT_EQ(generator.nextWord(), 3890346734u);
}

TEST(MersenneTwister, ArraySeedGivesReferenceOutput)
{
    const std::array<std::uint32_t, 4> key{0x123u, 0x234u, 0x345u, 0x456u};
    MersenneTwister generator;
    generator.initFromArray(key.data(), 4);
    EXPECT_EQ(generator.nextWord(), 1067595299u);
    EXPECT_EQ(generator.nextWord(), 955945823u);
    EXPECT_EQ(generator.nextWord(), 477289528u);
    // The thousandth output of the published reference run for this key.
    for (int k = 3; k < 999; ++k) {
        generator.nextWord();
    }
    EXPECT_EQ(generator.nextWord(), 3460025646u);
}

TEST(MersenneTwister, RefillsOnlyAfter624Draws)
{
    MersenneTwister generator;
    generator.seedWithWord(42u);
    MersenneTwister copy = generator;
    // The 625th word comes from a second regeneration of the state, and the
    // 624th not yet.
    for (int k = 0; k < 624; ++k) {
        generator.nextWord();
        copy.nextWord();
    }
    copy.refill();
    EXPECT_EQ(generator.nextWord(), copy.nextWord());
}

TEST(MersenneTwister, SeedWithWordStartsAtFirstOutputForThatSeed)
{
    MersenneTwister generator;
    generator.seedWithWord(5489u);
    EXPECT_EQ(generator.nextWord(), 3499211612u);
}

TEST(MersenneTwister, UnitDrawScalesTheWordAndTreatsWordsAsUnsigned)
{
    // nextUnit is (word × extent) × 2.3283064370807974e-10; find the words by
    // replaying the same generator.
    MersenneTwister words;
    MersenneTwister units;
    words.seedWithWord(7u);
    units.seedWithWord(7u);
    bool sawHighWord = false;
    for (int k = 0; k < 2000; ++k) {
        const std::uint32_t word = words.nextWord();
        const double unit = units.nextUnit(2.5);
        EXPECT_EQ(unit, (static_cast<double>(word) * 2.5) * 2.3283064370807974e-10);
        if (word >= 2147483648u) {
            sawHighWord = true;
            EXPECT_GE(unit, 1.25);
        }
        EXPECT_GE(unit, 0.0);
    }
    EXPECT_TRUE(sawHighWord);
}

TEST(MersenneTwister, TimeClockHashFoldsBytesAndCountsCalls)
{
    // F(1) = 16974593 and F(16777216) = 1; the counter adds 0, then 1, ...
    const std::uint32_t first = MersenneTwister::timeClockHash(1u, 0u);
    const std::uint32_t second = MersenneTwister::timeClockHash(1u, 0u);
    EXPECT_EQ(second - first, 1u);
    const std::uint32_t third = MersenneTwister::timeClockHash(16777216u, 16777216u);
    // (1 + counter) XOR 1, with the counter at first's counter + 2.
    const std::uint32_t counter = first - 16974593u + 2u;
    EXPECT_EQ(third, (1u + counter) ^ 1u);
}

// How many time-and-clock hashes seeding from this device computed: 0 when
// it seeded from the device, 1 when it fell back to the hash.
std::uint32_t hashesUsedBySeeding(const char* devicePath, MersenneTwister& generator)
{
    const std::uint32_t before = MersenneTwister::timeClockHash(0u, 0u);
    generator.seedFromDevice(devicePath);
    const std::uint32_t after = MersenneTwister::timeClockHash(0u, 0u);
    return after - before - 1u;
}

TEST(MersenneTwister, SeedsFromAFullDeviceByArrayAndFallsBackOtherwise)
{
    testing::RunFolder folder;
    const auto shortDevice = folder.path() / "short";
    const auto fullDevice = folder.path() / "full";
    {
        std::ofstream shortOut(shortDevice, std::ios::binary);
        shortOut << std::string(2495, '\x5a');
        std::ofstream fullOut(fullDevice, std::ios::binary);
        fullOut << std::string(2496, '\x5a');
    }

    MersenneTwister fromDevice;
    EXPECT_EQ(hashesUsedBySeeding(fullDevice.c_str(), fromDevice), 0u);
    std::array<std::uint32_t, 624> key{};
    key.fill(0x5a5a5a5au);
    MersenneTwister byArray;
    byArray.initFromArray(key.data(), 624);
    // Past the next regeneration of the state too.
    for (std::size_t k = 0; k < 2 * MersenneTwister::stateSize; ++k) {
        ASSERT_EQ(fromDevice.nextWord(), byArray.nextWord()) << "word " << k;
    }

    MersenneTwister fromShortDevice;
    EXPECT_EQ(hashesUsedBySeeding(shortDevice.c_str(), fromShortDevice), 1u);
    MersenneTwister withoutDevice;
    EXPECT_EQ(hashesUsedBySeeding((folder.path() / "missing").c_str(), withoutDevice), 1u);
}

} // namespace
} // namespace eqnet

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace eqnet {

// MT19937 (624-word state) with its two reference initialisations. It hands
// out raw 32-bit words and uniform doubles on the closed interval [0, extent].
class MersenneTwister {
public:
    static constexpr std::size_t stateSize = 624;

    // Seeds from the random device, else from timeClockHash(time, clock).
    // Always ends with a refill.
    void seed();
    // Same as seed(), with the device path given (tests use short files).
    void seedFromDevice(const char* devicePath);
    // Reproducible seeding: one-word initialisation followed by a refill, so
    // the first draw is the first MT19937 output for that seed.
    void seedWithWord(std::uint32_t seedWord);

    void initFromWord(std::uint32_t seedWord);
    void initFromArray(const std::uint32_t* key, std::uint32_t keyLength);
    void refill();

    // Folds time, clock and the process-wide hash counter into one seed word.
    static std::uint32_t timeClockHash(std::uint32_t timeValue, std::uint32_t clockValue);

    std::uint32_t nextWord()
    {
        if (wordsLeft == 0) {
            refill();
        }
        --wordsLeft;
        std::uint32_t y = state[cursor++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // (word × extent) × (nearest double to 1/4294967295), in that order.
    double nextUnit(double extent)
    {
        const double word = static_cast<double>(nextWord());
        return (word * extent) * 2.3283064370807974e-10;
    }

private:
    std::array<std::uint32_t, stateSize> state{};
    std::size_t cursor = 0;
    std::int32_t wordsLeft = 0;
};

} // namespace eqnet

/*
 * Seeds the generator and renews its state in blocks of 624 words, which `nextWord` tempers and
 * hands out one by one. An initialisation only prepares raw state, and a refill must turn it into
 * output: `initFromArray` does this itself, `initFromWord` leaves it to its caller. Device seeding
 * uses the array form, and its time and clock fallback the one-word form.
 */
#include "random/MersenneTwister.h"

#include <cstdio>
#include <ctime>

namespace eqnet {

namespace {

// Process-wide: two hashes of the same time and clock in one process differ.
std::uint32_t hashCounter = 0;

constexpr std::uint32_t upperMask = 0x80000000u;
constexpr std::uint32_t lowerMask = 0x7fffffffu;
constexpr std::uint32_t matrixA = 0x9908b0dfu;
constexpr std::size_t shiftDistance = 397;

// Reads the bytes, lowest first, as digits in base 257 modulo 2^32: 0x0201 gives 1, then 257 + 2 =
// 259, then 66563 and 17106691 for the two zero bytes.
std::uint32_t byteFold(std::uint32_t value)
{
    std::uint32_t h = 0;
    for (int byte = 0; byte < 4; ++byte) {
        h = h * 257u + ((value >> (8 * byte)) & 0xffu);
    }
    return h;
}

} // namespace

void MersenneTwister::initFromWord(std::uint32_t seedWord)
{
    // `cursor` and `wordsLeft` stay as they were, so without a refill a used generator would hand
    // out raw seed state.
    state[0] = seedWord;
    for (std::uint32_t i = 1; i < stateSize; ++i) {
        const std::uint32_t previous = state[i - 1];
        state[i] = 1812433253u * (previous ^ (previous >> 30)) + i;
    }
}

void MersenneTwister::initFromArray(const std::uint32_t* key, std::uint32_t keyLength)
{
    initFromWord(19650218u);
    // Starts at 1 because each step mixes in the word before; on wrapping, the last word is copied
    // to slot 0 for the same reason.
    std::uint32_t i = 1;
    std::uint32_t j = 0;
    const std::uint32_t rounds = keyLength > stateSize ? keyLength : static_cast<std::uint32_t>(stateSize);
    for (std::uint32_t k = 0; k < rounds; ++k) {
        const std::uint32_t previous = state[i - 1];
        state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1664525u)) + key[j] + j;
        ++i;
        ++j;
        if (i >= stateSize) {
            state[0] = state[stateSize - 1];
            i = 1;
        }
        if (j >= keyLength) {
            j = 0;
        }
    }
    for (std::size_t k = 0; k < stateSize - 1; ++k) {
        const std::uint32_t previous = state[i - 1];
        state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= stateSize) {
            state[0] = state[stateSize - 1];
            i = 1;
        }
    }
    // `refill` reads just the top bit of this word before replacing it; setting that bit keeps the
    // state from being all zeros.
    state[0] = 0x80000000u;
    refill();
}

void MersenneTwister::refill()
{
    for (std::size_t k = 0; k < stateSize; ++k) {
        // Works in place, so the order matters: from k = 227 on, (k + 397) % 624 points at words
        // already renewed, and k = 623 takes its low bits from the new word 0.
        const std::uint32_t y = (state[k] & upperMask) | (state[(k + 1) % stateSize] & lowerMask);
        state[k] = state[(k + shiftDistance) % stateSize] ^ (y >> 1) ^ ((y & 1u) != 0 ? matrixA : 0u);
    }
    cursor = 0;
    wordsLeft = static_cast<std::int32_t>(stateSize);
}

std::uint32_t MersenneTwister::timeClockHash(std::uint32_t timeValue, std::uint32_t clockValue)
{
    const std::uint32_t result = (byteFold(timeValue) + hashCounter) ^ byteFold(clockValue);
    ++hashCounter;
    return result;
}

void MersenneTwister::seed()
{
    seedFromDevice("/dev/urandom");
}

void MersenneTwister::seedFromDevice(const char* devicePath)
{
    std::array<std::uint32_t, stateSize> buffer{};
    std::size_t wordsRead = 0;
    if (std::FILE* device = std::fopen(devicePath, "rb")) {
        while (wordsRead < stateSize && std::fread(&buffer[wordsRead], 4, 1, device) == 1) {
            ++wordsRead;
        }
        std::fclose(device);
    }
    // A short read is dropped whole; the array form runs only with all 624 words.
    if (wordsRead == stateSize) {
        initFromArray(buffer.data(), static_cast<std::uint32_t>(stateSize));
        return;
    }
    const auto timeValue = static_cast<std::uint32_t>(std::time(nullptr));
    const auto clockValue = static_cast<std::uint32_t>(std::clock());
    initFromWord(timeClockHash(timeValue, clockValue));
    refill();
}

void MersenneTwister::seedWithWord(std::uint32_t seedWord)
{
    initFromWord(seedWord);
    refill();
}

} // namespace eqnet

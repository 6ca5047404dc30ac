#pragma once

#include <cstdint>

namespace eqnet {

// A stream of random words that depends only on a key and an index (a pore's
// position, say): draws for different indices can be made in any order or at
// the same time and are always the same. SplitMix64: the state advances by a
// fixed odd step and each word is a strong mix of it.
class KeyedStream {
public:
    KeyedStream(std::uint64_t key, std::uint64_t index) : state(mix(key ^ mix(index + step))) { }

    std::uint32_t nextWord()
    {
        state += step;
        return static_cast<std::uint32_t>(mix(state) >> 32);
    }

    // (word × extent) × (nearest double to 1/4294967295): uniform on the
    // closed interval [0, extent], as MersenneTwister::nextUnit.
    double nextUnit(double extent)
    {
        const double word = static_cast<double>(nextWord());
        return (word * extent) * 2.3283064370807974e-10;
    }

private:
    static constexpr std::uint64_t step = 0x9e3779b97f4a7c15ull;

    static std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    std::uint64_t state;
};

} // namespace eqnet

/*
 * Draws one 32-bit seed word from the system's random source, or hashes time and clock if that
 * throws.
 */
#include "random/DeviceSeed.h"

#include <ctime>
#include <exception>
#include <random>

#include "random/MersenneTwister.h"

namespace eqnet {

std::uint32_t seedWordFromDevice()
{
    // Construction and the draw can both throw.
    try {
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    } catch (const std::exception&) {
        return MersenneTwister::timeClockHash(static_cast<std::uint32_t>(std::time(nullptr)),
                                              static_cast<std::uint32_t>(std::clock()));
    }
}

} // namespace eqnet

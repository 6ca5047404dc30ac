#include "base/CubeRoot.h"

#include <array>
#include <cmath>
#include <limits>

namespace eqnet {

namespace {

// An unsigned integer of 256 bits, eight 32-bit limbs, lowest first. The
// numbers compared below stay under 2^230.
using Wide = std::array<std::uint32_t, 8>;

Wide wideFrom(std::uint64_t value)
{
    Wide result{};
    result[0] = static_cast<std::uint32_t>(value);
    result[1] = static_cast<std::uint32_t>(value >> 32);
    return result;
}

Wide times(const Wide& value, std::uint64_t factor)
{
    const std::array<std::uint64_t, 2> factorLimbs{factor & 0xffffffffu, factor >> 32};
    Wide result{};
    for (std::size_t j = 0; j < factorLimbs.size(); ++j) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i + j < result.size(); ++i) {
            const std::uint64_t sum = std::uint64_t{value[i]} * factorLimbs[j] + result[i + j] + carry;
            result[i + j] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    return result;
}

Wide shiftedLeft(const Wide& value, int bits)
{
    Wide result{};
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    for (std::size_t i = result.size(); i-- > limbs;) {
        std::uint64_t part = std::uint64_t{value[i - limbs]} << rest;
        if (rest > 0 && i > limbs) {
            part |= value[i - limbs - 1] >> (32 - rest);
        }
        result[i] = static_cast<std::uint32_t>(part);
    }
    return result;
}

bool less(const Wide& a, const Wide& b)
{
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// Whether the cube of the midpoint between r and the next double above it
// is below numerator / denominator. With r = A·2^k (A the 53-bit
// significand) the midpoint is (2A + 1)·2^(k-1), so the question is
// (2A + 1)^3 · denominator < numerator · 2^(3 - 3k). No midpoint cube
// equals the ratio: (2A + 1)^3 is odd and above any 32-bit numerator.
bool midpointAboveIsLow(double r, std::uint32_t numerator, std::uint32_t denominator)
{
    int exponent = 0;
    const double fraction = std::frexp(r, &exponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int k = exponent - 53;
    const std::uint64_t odd = 2 * significand + 1;
    const Wide cube = times(times(times(wideFrom(odd), odd), odd), denominator);
    // For ratios from 2^-32 to 2^32, k lies between -64 and -42.
    return less(cube, shiftedLeft(wideFrom(numerator), 3 - 3 * k));
}

} // namespace

double cubeRootOfRatio(std::uint32_t numerator, std::uint32_t denominator)
{
    const double infinity = std::numeric_limits<double>::infinity();
    double r = std::cbrt(static_cast<double>(numerator) / static_cast<double>(denominator));
    while (midpointAboveIsLow(r, numerator, denominator)) {
        r = std::nextafter(r, infinity);
    }
    while (!midpointAboveIsLow(std::nextafter(r, 0.0), numerator, denominator)) {
        r = std::nextafter(r, 0.0);
    }
    return r;
}

} // namespace eqnet

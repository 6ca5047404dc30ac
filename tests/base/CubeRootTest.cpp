#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/CubeRoot.h"

namespace eqnet {
namespace {

struct CubeRootCase {
    std::uint32_t numerator;
    std::uint32_t denominator;
    double nearest; // the double nearest the real cube root (400-bit reference)
};

// Exact cubes, the ends of the range, box scalings of the example's pore
// count, and ratios where a C library's cbrt(n / d) is one unit off.
TEST(CubeRootOfRatio, IsTheDoubleNearestTheRealCubeRoot)
{
    const CubeRootCase cases[] = {
        {8, 1, 2.0},
        {1, 8, 0.5},
        {27, 8, 1.5},
        {1, 1, 1.0},
        {6000, 6000, 1.0},
        {2, 1, 1.2599210498948732},
        {12000, 6000, 1.2599210498948732},
        {3, 1, 1.4422495703074083},
        {20000, 6298, 1.4698593514955807},
        {1, 6298, 0.05415008149480851},
        {4294967295u, 1, 1625.498677089281},
        {1, 4294967295u, 0.0006151958251917265},
        {288545019, 1222356006, 0.6180239284961941},
        {547756575, 253228485, 1.2932773777060003},
        {1063938750, 1634154403, 0.8667114076223422},
        {1399285262, 815217484, 1.197321896302525},
        {1693770508, 450874519, 1.554531851326793},
        {201561927, 1047664194, 0.577291903805266},
    };
    for (const CubeRootCase& c : cases) {
        EXPECT_EQ(cubeRootOfRatio(c.numerator, c.denominator), c.nearest) << c.numerator << " / " << c.denominator;
    }
}

// Within a unit in the last place of the library's cube root everywhere
// (a wrong limb or shift would be far off).
TEST(CubeRootOfRatio, AgreesWithTheLibraryToOneUnitOverTheRange)
{
    std::uint32_t numerator = 1;
    for (int k = 0; k < 2000; ++k) {
        numerator = numerator * 1664525u + 1013904223u;
        const std::uint32_t denominator = (numerator >> 7) * 2654435761u | 1u;
        const double root = cubeRootOfRatio(numerator | 1u, denominator);
        const double library = std::cbrt(static_cast<double>(numerator | 1u) / static_cast<double>(denominator));
        EXPECT_LE(std::fabs(root - library), std::fabs(std::nextafter(library, 0.0) - library) * 2.0)
            << (numerator | 1u) << " / " << denominator;
    }
}

} // namespace
} // namespace eqnet

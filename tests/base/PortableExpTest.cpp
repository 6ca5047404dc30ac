/*
 * Compares portableExpOfNonPositive() with std::exp by relative error, then pins its exact results
 * at and beyond the ends of its range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/PortableExp.h"

namespace eqnet {
namespace {

TEST(PortableExp, AgreesWithTheLibraryToTheLastBitsOverTheRange)
{
    double worst = 0.0;
    // Near -740 the results are subnormal, where one unit is over 1 percent of the value, so the
    // bound demands equality there.
    for (double x = 0.0; x > -740.0; x -= 0.37) {
        const double expected = std::exp(x);
        worst = std::max(worst, std::fabs(portableExpOfNonPositive(x) - expected) / expected);
    }
    EXPECT_LT(worst, 1e-15);
}

TEST(PortableExp, EdgesOfTheRange)
{
    EXPECT_EQ(portableExpOfNonPositive(0.0), 1.0);
    EXPECT_EQ(portableExpOfNonPositive(-0.0), 1.0);
    EXPECT_EQ(portableExpOfNonPositive(2.0), 1.0); // positive arguments are taken as 0
    // Below about -745.13 the true value rounds to zero.
    EXPECT_EQ(portableExpOfNonPositive(-746.0), 0.0);
    EXPECT_EQ(portableExpOfNonPositive(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(portableExpOfNonPositive(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_NEAR(portableExpOfNonPositive(-std::log(2.0)), 0.5, 1e-16);
}

} // namespace
} // namespace eqnet

#include "base/PortableExp.h"

#include <cmath>

namespace eqnet {

namespace {

// ln 2 in two parts: the high part has few enough bits that k × high is
// exact for every k used here.
constexpr double ln2High = 6.93147180369123816490e-01;
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double inverseLn2 = 1.44269504088896338700e+00;
constexpr double underflowBound = -745.0;
constexpr int taylorTerms = 14; // |r| ≤ 0.35: the next term is below 1e-18

} // namespace

double portableExpOfNonPositive(double x)
{
    if (!(x >= underflowBound)) {
        return 0.0; // also NaN
    }
    if (x > 0.0) {
        x = 0.0;
    }
    // x = k ln 2 + r with |r| ≤ ln 2 / 2 (a little more from rounding);
    // e^r by its Taylor series in Horner form, e^x = 2^k e^r.
    const double k = std::nearbyint(x * inverseLn2);
    const double r = (x - k * ln2High) - k * ln2Low;
    double sum = 1.0;
    for (int n = taylorTerms; n >= 1; --n) {
        sum = 1.0 + sum * r / n;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

} // namespace eqnet

#pragma once

namespace eqnet {

// e^x for x ≤ 0, from additions, multiplications and an exact power of two
// only, so that it gives the same bits on every machine whatever the C
// library's exp returns. Relative error below 1e-15; 0 below x = -745 and
// for NaN.
double portableExpOfNonPositive(double x);

} // namespace eqnet

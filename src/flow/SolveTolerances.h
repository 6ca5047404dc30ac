#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "flow/ConductanceSolve.h"

namespace eqnet {

// Relative residual at which a conductance solve stops: on the sample
// networks and on generated ones of up to 10^6 pores it gives the
// permeability and the formation factor to eight digits or more, against
// the six needed.
inline constexpr double relativeResidualTolerance = 1e-10;
// The inlet and outlet fluxes must agree to this share of the larger;
// while they do not, the tolerance tightens by toleranceStep down to
// finestTolerance.
inline constexpr double fluxAgreement = 1e-7;
inline constexpr double toleranceStep = 0.01;
inline constexpr double finestTolerance = 1e-16;
// The multigrid-preconditioned solves take tens of iterations; one that
// needs more than this is stuck.
inline constexpr int iterationLimit = 2000;
// Throats per partial sum of the reservoir fluxes, whatever the thread count.
inline constexpr std::size_t throatsPerSum = 16384;

// A figure of an error line, to three significant digits.
inline std::string shortFigure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// How far the inlet and outlet fluxes differ, as a share of the larger.
inline double fluxMismatch(const SolveFigures& figures)
{
    const double larger = std::max(std::abs(figures.inletFlux), std::abs(figures.outletFlux));
    return larger == 0.0 ? 0.0 : std::abs(figures.inletFlux - figures.outletFlux) / larger;
}

} // namespace eqnet

#include "flow/FluxAgreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/RunError.h"
#include "flow/ConjugateGradients.h"

namespace eqnet {

namespace {

// Relative residual at which the solve stops: on the sample networks and
// on generated ones of up to 10^6 pores it gives the permeability and the
// formation factor to eight digits or more, against the six needed.
constexpr double relativeResidualTolerance = 1e-10;
// The inlet and outlet fluxes must agree to this share of the larger;
// while they do not, the tolerance tightens by toleranceStep down to
// finestTolerance.
constexpr double fluxAgreement = 1e-7;
constexpr double toleranceStep = 0.01;
constexpr double finestTolerance = 1e-16;
// The multigrid-preconditioned solves take tens of iterations; one that
// needs more than this is stuck.
constexpr int iterationLimit = 2000;

std::string shortFigure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

double fluxMismatch(const SolveFigures& figures)
{
    const double larger = std::max(std::abs(figures.inletFlux), std::abs(figures.outletFlux));
    return larger == 0.0 ? 0.0 : std::abs(figures.inletFlux - figures.outletFlux) / larger;
}

} // namespace

SolveFigures iterateUntilFluxesAgree(const RowView& matrix, const SmoothedAggregationPreconditioner& preconditioner,
                                     const double* rightSide, double* potential, double directFlux, WorkerTeam& team,
                                     const char* quantity, const std::function<void(SolveFigures&)>& addReservoirFluxes)
{
    SolveFigures figures;
    for (double tolerance = relativeResidualTolerance;; tolerance *= toleranceStep) {
        if (matrix.rows > 0) {
            const ConjugateGradientOutcome outcome
                = conjugateGradients(matrix, preconditioner, rightSide, potential, tolerance, iterationLimit, team);
            figures.iterations += outcome.iterations;
            figures.relativeResidual = outcome.relativeResidual;
            if (!outcome.converged) {
                throw RunError(std::string("the ") + quantity + " solve did not converge: relative residual "
                               + shortFigure(outcome.relativeResidual) + " after " + std::to_string(figures.iterations)
                               + " iterations (expected below " + shortFigure(tolerance) + ")");
            }
        }
        figures.inletFlux = directFlux;
        figures.outletFlux = directFlux;
        addReservoirFluxes(figures);
        figures.flux = (figures.inletFlux + figures.outletFlux) / 2.0;
        if (fluxMismatch(figures) <= fluxAgreement) {
            return figures;
        }
        if (tolerance <= finestTolerance) {
            throw RunError(std::string("the ") + quantity
                           + " solve converged, but its inlet and outlet fluxes differ by "
                           + shortFigure(fluxMismatch(figures)) + " of the larger (expected below "
                           + shortFigure(fluxAgreement) + ")");
        }
    }
}

} // namespace eqnet

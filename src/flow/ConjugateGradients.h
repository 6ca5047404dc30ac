#pragma once

#include "flow/RowMatrix.h"
#include "flow/SmoothedAggregation.h"
#include "flow/WorkerTeam.h"

namespace eqnet {

struct ConjugateGradientOutcome {
    int iterations = 0;
    double relativeResidual = 0.0; // |b − A x| / |b|
    bool converged = false;
};

// Solves A x = b for a symmetric positive definite A by conjugate gradients
// preconditioned with the multigrid cycle, from the x given, until
// |b − A x| < tolerance |b| or after iterationLimit iterations. Every step
// runs on the team; the sums of the dot products are taken over fixed
// chunks of entries and added in chunk order, so x and the outcome are
// the same for any thread count.
ConjugateGradientOutcome conjugateGradients(const RowView& a, const SmoothedAggregationPreconditioner& preconditioner,
                                            const double* b, double* x, double tolerance, int iterationLimit,
                                            WorkerTeam& team);

} // namespace eqnet

#include "flow/ConjugateGradients.h"

#include "base/LargeArrays.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace eqnet {

namespace {

// Entries per partial sum of a dot product, whatever the thread count.
constexpr std::size_t entriesPerSum = 8192;

// Runs body(i) over [0, n) and sums what it returns: one partial sum per
// fixed chunk, in entry order, then the chunks' in chunk order.
template <class Term>
double chunkedSum(std::size_t n, std::vector<double>& partial, WorkerTeam& team, Term&& term)
{
    partial.assign((n + entriesPerSum - 1) / entriesPerSum, 0.0);
    team.run(n, entriesPerSum, [&](std::size_t begin, std::size_t end) {
        double sum = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            sum += term(i);
        }
        partial[begin / entriesPerSum] = sum;
    });
    double total = 0.0;
    for (const double sum : partial) {
        total += sum;
    }
    return total;
}

double rowTimes(const RowView& a, std::size_t i, const double* v)
{
    double sum = 0.0;
    for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
        sum += a.values[k] * v[a.inner[k]];
    }
    return sum;
}

// A vector of n zeros, on huge pages where the system gives them, its
// pages faulted in on the team's threads.
std::vector<double> largeZeros(std::size_t n, const WorkerTeam& team)
{
    std::vector<double> v;
    reserveLarge(v, n);
    populateOnThreads(v.data(), n * sizeof(double), team.threads());
    v.resize(n);
    return v;
}

// x += step · direction; with `preconditioned`, the direction then turns
// to preconditioned + beta · direction in the same pass (one pass over the
// old direction instead of two).
void stepAlong(WorkerTeam& team, std::size_t n, double* x, double* direction, const double* preconditioned, double step,
               double beta)
{
    team.run(n, entriesPerSum, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            x[i] += step * direction[i];
            if (preconditioned != nullptr) {
                direction[i] = preconditioned[i] + beta * direction[i];
            }
        }
    });
}

} // namespace

ConjugateGradientOutcome conjugateGradients(const RowView& a, const SmoothedAggregationPreconditioner& preconditioner,
                                            const double* b, double* x, double tolerance, int iterationLimit,
                                            WorkerTeam& team)
{
    const auto n = static_cast<std::size_t>(a.rows);
    std::vector<double> partial;
    std::vector<double> residual = largeZeros(n, team);
    ConjugateGradientOutcome outcome;
    const double rightNorm2 = chunkedSum(n, partial, team, [&](std::size_t i) { return b[i] * b[i]; });
    if (rightNorm2 == 0.0) {
        std::fill(x, x + n, 0.0);
        outcome.converged = true;
        return outcome;
    }
    const double threshold = std::max(tolerance * tolerance * rightNorm2, std::numeric_limits<double>::min());
    double residualNorm2 = chunkedSum(n, partial, team, [&](std::size_t i) {
        residual[i] = b[i] - rowTimes(a, i, x);
        return residual[i] * residual[i];
    });
    std::vector<double> direction = largeZeros(n, team);
    // A times the direction, then (once the residual has taken it) the
    // preconditioned residual.
    std::vector<double> product = largeZeros(n, team);
    if (residualNorm2 >= threshold) {
        double along = preconditioner.applyCycleAndDot(residual.data(), direction.data());
        while (outcome.iterations < iterationLimit) {
            const double curvature = chunkedSum(n, partial, team, [&](std::size_t i) {
                product[i] = rowTimes(a, i, direction.data());
                return direction[i] * product[i];
            });
            const double step = along / curvature;
            residualNorm2 = chunkedSum(n, partial, team, [&](std::size_t i) {
                residual[i] -= step * product[i];
                return residual[i] * residual[i];
            });
            if (residualNorm2 < threshold) {
                stepAlong(team, n, x, direction.data(), nullptr, step, 0.0);
                break;
            }
            double* preconditioned = product.data();
            const double previous = along;
            along = preconditioner.applyCycleAndDot(residual.data(), preconditioned);
            stepAlong(team, n, x, direction.data(), preconditioned, step, along / previous);
            ++outcome.iterations;
        }
    }
    outcome.relativeResidual = std::sqrt(residualNorm2 / rightNorm2);
    outcome.converged = outcome.relativeResidual <= tolerance;
    return outcome;
}

} // namespace eqnet

#include "flow/ConductanceSolve.h"

#include <Eigen/SparseCore>
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/Threads.h"
#include "flow/ConductanceMatrix.h"
#include "flow/FluxAgreement.h"
#include "flow/SmoothedAggregation.h"
#include "flow/WorkerTeam.h"

namespace eqnet {

namespace {

// The smoother block of a solve that runs beside others (as drainage's
// do): Gauss-Seidel over the whole matrix on one thread, which takes the
// fewest iterations.
constexpr int wholeMatrixBlock = INT_MAX;

// The fluxes through the throats to each reservoir: partial sums over
// fixed chunks of throats, added in chunk order.
void addReservoirFluxes(const ThroatEnds& network, const FlowingCluster& flowing,
                        const std::vector<double>& conductance, const std::vector<double>& potential, int threads,
                        SolveFigures& figures)
{
    const std::size_t count = network.links.size();
    std::vector<std::pair<double, double>> partial((count + throatsPerSum - 1) / throatsPerSum);
    parallelFor(count, throatsPerSum, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::pair<double, double> sum{0.0, 0.0};
        for (std::size_t t = begin; t < end; ++t) {
            const int a = unknownOf(network, flowing, network.links[t].pore1);
            const int b = unknownOf(network, flowing, network.links[t].pore2);
            if ((a >= 0) == (b >= 0)) {
                continue;
            }
            const int pore = a >= 0 ? a : b;
            const int reservoir = a >= 0 ? b : a;
            if (reservoir == inletEnd) {
                sum.first += conductance[t] * (inletPotential - potential[static_cast<std::size_t>(pore)]);
            } else if (reservoir == outletEnd) {
                sum.second += conductance[t] * potential[static_cast<std::size_t>(pore)];
            }
        }
        partial[begin / throatsPerSum] = sum;
    });
    for (const auto& [inlet, outlet] : partial) {
        figures.inletFlux += inlet;
        figures.outletFlux += outlet;
    }
}

// A solve on `threads` threads whose smoother works in blocks of
// `rowsPerBlock` rows.
SolveFigures solveOnThreads(const ThroatEnds& network, const FlowingCluster& flowing,
                            const std::vector<double>& conductance, const char* quantity, std::vector<double>& start,
                            int requestedThreads, int rowsPerBlock)
{
    // More threads than cores would only wait for each other.
    const int threads = std::clamp(requestedThreads, 1, static_cast<int>(availableCores()));
    const LinearSystem system = assembleConductanceSystem(network, flowing, conductance, threads);
    const RowView matrix{static_cast<int>(system.matrix.rows()), system.matrix.outerIndexPtr(),
                         system.matrix.innerIndexPtr(), system.matrix.valuePtr()};
    WorkerTeam team(threads);
    MultigridParams params;
    params.rowsPerSmootherBlock = rowsPerBlock;
    SmoothedAggregationPreconditioner preconditioner(params);
    preconditioner.setThreads(threads);
    preconditioner.setTeam(&team);
    if (matrix.rows > 0) {
        preconditioner.compute(system.matrix);
    }
    const auto rows = static_cast<std::size_t>(matrix.rows);
    // The start itself when there is one (its pages are written already);
    // else zeros written through before the solve reads them: a vector the
    // allocator hands over untouched would have the first iteration's
    // writes fault on every page, all threads at once.
    std::vector<double> potential;
    if (start.size() == rows) {
        potential = std::move(start);
    } else {
        reserveLarge(potential, rows);
        populateOnThreads(potential.data(), rows * sizeof(double), threads);
        potential.resize(rows, 0.0);
    }
    const SolveFigures figures = iterateUntilFluxesAgree(
        matrix, preconditioner, system.rightSide.data(), potential.data(), system.directFlux, team, quantity,
        [&](SolveFigures& sums) { addReservoirFluxes(network, flowing, conductance, potential, threads, sums); });
    start = std::move(potential);
    return figures;
}

} // namespace

SolveFigures solveConductanceNetwork(const Network& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& start, int threads)
{
    return solveOnThreads(throatEndsOf(network), flowing, conductance, quantity, start, threads, wholeMatrixBlock);
}

SolveFigures solveConductanceNetwork(const ThroatEnds& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& start, int threads)
{
    return solveOnThreads(network, flowing, conductance, quantity, start, threads,
                          MultigridParams{}.rowsPerSmootherBlock);
}

} // namespace eqnet

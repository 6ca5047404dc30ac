/*
 * Solves the pressure and the voltage field of one flow and measures the flux through each
 * reservoir as it goes. Both systems are assembled together, and the throats touching a reservoir
 * are copied into a compact list, so that the caller's network and conductances are no longer
 * needed when the callback runs. Each field, 0 for pressure and 1 for voltage, is then solved in
 * turn with a multigrid preconditioner on a worker team, both fields sharing the matrix pattern
 * and the reservoir list. Sums are cut into fixed pieces of throats, so their rounding does not
 * depend on the thread count.
 */
#include "flow/FieldSolves.h"

#include <Eigen/SparseCore>
#include <algorithm>
#include <array>
#include <utility>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "base/Threads.h"
#include "flow/ConductanceMatrix.h"
#include "flow/FluxAgreement.h"
#include "flow/SmoothedAggregation.h"
#include "flow/WorkerTeam.h"

namespace eqnet {

namespace {

// A throat between a flowing pore and a reservoir: its piece of
// throatsPerSum throats, the pore's unknown, the reservoir, and the
// throat's two conductances.
struct ReservoirThroat {
    std::size_t piece;
    int pore;
    bool toInlet;
    std::array<double, 2> conductance;
};

struct ReservoirThroats {
    std::vector<ReservoirThroat> throats; // in throat order
    // Counts the pieces without a reservoir throat too.
    std::size_t pieces = 0;
};

ReservoirThroats reservoirThroatsOf(const ThroatEnds& network, const FlowingCluster& flowing,
                                    const std::vector<double>& hydraulic, const std::vector<double>& electrical,
                                    int threads)
{
    const std::size_t count = network.links.size();
    ReservoirThroats result;
    // Rounded up so that a partly filled last piece counts: 10 throats in pieces of 4 would give
    // (10 + 3) / 4 = 3.
    result.pieces = (count + throatsPerSum - 1) / throatsPerSum;
    std::vector<std::vector<ReservoirThroat>> ofPiece(result.pieces);
    parallelFor(count, throatsPerSum, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        // Each piece appends to a list of its own, so the threads need no lock.
        std::vector<ReservoirThroat>& found = ofPiece[begin / throatsPerSum];
        for (std::size_t t = begin; t < end; ++t) {
            const int a = unknownOf(network, flowing, network.links[t].pore1);
            const int b = unknownOf(network, flowing, network.links[t].pore2);
            // The end that may be a reservoir; when both ends are unknowns or neither is, the next
            // test drops the throat.
            const int reservoir = a >= 0 ? b : a;
            if ((a >= 0) != (b >= 0) && (reservoir == inletEnd || reservoir == outletEnd)) {
                found.push_back(
                    {begin / throatsPerSum, a >= 0 ? a : b, reservoir == inletEnd, {hydraulic[t], electrical[t]}});
            }
        }
    });
    // Joining the lists in piece order restores throat order, which addReservoirFluxes relies on.
    for (const std::vector<ReservoirThroat>& found : ofPiece) {
        result.throats.insert(result.throats.end(), found.begin(), found.end());
    }
    return result;
}

// The fluxes through the throats to each reservoir: partial sums over the
// pieces, in throat order, added in piece order to the direct flux.
void addReservoirFluxes(const ReservoirThroats& reservoirs, std::size_t field, const std::vector<double>& potential,
                        SolveFigures& figures)
{
    // One iterator runs through all pieces, which works only because the throats are sorted by
    // piece.
    auto next = reservoirs.throats.begin();
    for (std::size_t piece = 0; piece < reservoirs.pieces; ++piece) {
        std::pair<double, double> sum{0.0, 0.0};
        for (; next != reservoirs.throats.end() && next->piece == piece; ++next) {
            const double g = next->conductance[field];
            const double p = potential[static_cast<std::size_t>(next->pore)];
            if (next->toInlet) {
                sum.first += g * (inletPotential - p);
            } else {
                // The outlet is at potential 0, so the drop is p itself: g = 2 and p = 0.75 give
                // 1.5.
                sum.second += g * p;
            }
        }
        figures.inletFlux += sum.first;
        figures.outletFlux += sum.second;
    }
}

// A vector of n zeros whose pages are given on the threads.
std::vector<double> zerosOnThreads(std::size_t n, int threads)
{
    std::vector<double> v;
    fillLarge(v, n, 0.0, threads);
    return v;
}

// One field's solve from 0 on its own team of `threads`.
SolveFigures solveField(const SystemPair& pair, std::size_t field, const ReservoirThroats& reservoirs,
                        const char* quantity, std::vector<double>& potential, int threads)
{
    // Declared before the preconditioner, which is given its address, so that it is destroyed
    // after it.
    WorkerTeam team(threads);
    SmoothedAggregationPreconditioner preconditioner{MultigridParams{}};
    preconditioner.setThreads(threads);
    preconditioner.setTeam(&team);
    // Without unknowns there is no matrix to prepare, but the iteration below is still called with
    // the direct flux.
    if (pair.rows > 0) {
        using Matrix = SmoothedAggregationPreconditioner::Matrix;
        // The map views the arrays of the pair without copying them.
        preconditioner.compute(Eigen::Map<const Matrix>(pair.rows, pair.rows, pair.entries, pair.outer.data(),
                                                        pair.inner.get(), pair.values[field].get()));
    }
    // Sized before its data pointer is taken; the flux callback reads this same vector during the
    // iteration, so it must not be reallocated until then.
    potential = zerosOnThreads(static_cast<std::size_t>(pair.rows), threads);
    const RowView matrix{pair.rows, pair.outer.data(), pair.inner.get(), pair.values[field].get()};
    return iterateUntilFluxesAgree(matrix, preconditioner, pair.rightSide[field].data(), potential.data(),
                                   pair.directFlux[field], team, quantity,
                                   [&](SolveFigures& sums) { addReservoirFluxes(reservoirs, field, potential, sums); });
}

} // namespace

FieldSolves solvePressureAndVoltage(const ThroatEnds& network, const FlowingCluster& flowing,
                                    const std::vector<double>& hydraulic, const std::vector<double>& electrical,
                                    std::vector<double>& pressures, std::vector<double>& voltages, int threads,
                                    const std::function<void()>& assembled)
{
    // More threads than cores would only wait for each other.
    const int total = std::clamp(threads, 1, static_cast<int>(availableCores()));
    SystemPair pair = assembleConductanceSystems(network, flowing, hydraulic, electrical, total);
    // Must come before the callback, which may free the links and conductances read here.
    const ReservoirThroats reservoirs = reservoirThroatsOf(network, flowing, hydraulic, electrical, total);
    assembled();
    FieldSolves solves;
    solves.pressure = solveField(pair, 0, reservoirs, "pressure", pressures, total);
    // Only the pressure's values and right side go; the outer and inner index arrays still serve
    // the voltage solve.
    pair.values[0].reset();
    releaseMemory(pair.rightSide[0]);
    solves.voltage = solveField(pair, 1, reservoirs, "voltage", voltages, total);
    return solves;
}

} // namespace eqnet

#pragma once

#include <cstddef>
#include <functional>

#include "flow/ConductanceSolve.h"
#include "flow/RowMatrix.h"

namespace eqnet {

class SmoothedAggregationPreconditioner;
class WorkerTeam;

// Throats per partial sum of the reservoir fluxes, whatever the thread count.
inline constexpr std::size_t throatsPerSum = 16384;

// Conjugate gradients with tighter tolerances until the inlet and outlet
// fluxes agree, each run starting from the last one's potentials. After
// each run the fluxes start from `directFlux` (the throats joining the two
// reservoirs) and `addReservoirFluxes` adds those through the throats to
// each reservoir. A run that does not converge, or fluxes that still
// disagree at the finest tolerance, end the solve with an error naming the
// `quantity`.
SolveFigures iterateUntilFluxesAgree(const RowView& matrix, const SmoothedAggregationPreconditioner& preconditioner,
                                     const double* rightSide, double* potential, double directFlux, WorkerTeam& team,
                                     const char* quantity,
                                     const std::function<void(SolveFigures&)>& addReservoirFluxes);

} // namespace eqnet

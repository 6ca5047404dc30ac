#pragma once

#include <functional>
#include <vector>

#include "flow/ConductanceSolve.h"
#include "flow/FlowingCluster.h"

namespace eqnet {

struct FieldSolves {
    SolveFigures pressure;
    SolveFigures voltage;
};

// The pressure and the voltage solve of one flow, one after the other on
// the threads, with the figures and errors of solveConductanceNetwork on
// ThroatEnds (the pressure's first). Both systems are assembled in one pass
// over the throats, as they share their pattern; then `assembled` is
// called, from when on neither the throat ends, the flowing cluster nor the
// conductances are read again (the caller may free them), and the
// pressure's values go once it is solved. Each solve's result is the same
// for any thread count. The solved potentials go to `pressures` and
// `voltages`.
FieldSolves solvePressureAndVoltage(const ThroatEnds& network, const FlowingCluster& flowing,
                                    const std::vector<double>& hydraulic, const std::vector<double>& electrical,
                                    std::vector<double>& pressures, std::vector<double>& voltages, int threads,
                                    const std::function<void()>& assembled);

} // namespace eqnet

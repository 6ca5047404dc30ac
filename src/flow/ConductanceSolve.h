#pragma once

#include <span>
#include <vector>

#include "flow/FlowingCluster.h"
#include "network/Network.h"

namespace eqnet {

// What one solve gives: the potential is 1 at the inlet reservoir and 0 at
// the outlet reservoir; the fluxes are conductance times potential drop,
// summed over the throats to each reservoir.
struct SolveFigures {
    double inletFlux = 0.0;
    double outletFlux = 0.0;
    double flux = 0.0; // the mean of the two
    int iterations = 0;
    double relativeResidual = 0.0;
};

// The throats of a network as a solve reads them: each one's two end ids
// (1 to numPores a pore, -1 or numPores + 1 the inlet, 0 or numPores + 2
// the outlet), by throat id - 1.
struct ThroatEnds {
    int numPores = 0;
    std::span<const ThroatLink> links;
};

inline ThroatEnds throatEndsOf(const Network& network)
{
    return {network.numPores, network.throatLinks};
}

// Solves for the potentials of the flowing pores, given the conductance of
// every throat (indexed by throat id - 1; throats outside the flowing
// cluster are not read), and returns the fluxes. `quantity` names the
// potential ("pressure", "voltage") in the RunError of a solve that does
// not converge or whose two fluxes disagree. The solve starts from the
// potentials in `potential` (one per unknown; empty: from 0), which it
// leaves holding the solution (after a RunError, neither): for a series of
// solves on slowly changing conductances. The one on ThroatEnds runs on up to `threads` threads, its
// smoother in fixed blocks of rows, with the same result for any count;
// the one on a Network sweeps its smoother over the whole matrix on one
// thread (the fewest iterations), for callers that run several solves at
// a time, and its set-up, residuals and vector steps on up to `threads`
// threads, again with the same result for any count.
SolveFigures solveConductanceNetwork(const Network& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& potential, int threads = 1);
SolveFigures solveConductanceNetwork(const ThroatEnds& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& potential, int threads = 1);

} // namespace eqnet

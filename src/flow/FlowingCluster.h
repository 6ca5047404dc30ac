#pragma once

#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// The pores that take part in a flow solve: those of clusters (pores joined
// through interior throats) with a throat to the inlet reservoir and one to
// the outlet reservoir. The other clusters are left out of the solve.
struct FlowingCluster {
    // Index of each pore (by id - 1) among the unknowns, -1 if left out.
    // Unknowns are numbered along a Morton curve over the pores' places
    // (ties by pore id), so that near pores have near numbers and the
    // solver's blocks and aggregates of consecutive unknowns are compact.
    std::vector<int> unknownOfPore;
    int unknowns = 0;

    std::int64_t flowingPores = 0;
    std::int64_t leftOutPores = 0;
    // Throats of the flowing pores (interior and to a reservoir), and throats
    // that join the two reservoirs directly.
    std::int64_t flowingThroats = 0;
    std::int64_t leftOutThroats = 0;

    bool flows() const { return flowingThroats > 0; }
};

// On `threads` threads (the result is the same for any count).
FlowingCluster findFlowingCluster(const Network& network, int threads = 1);

} // namespace eqnet

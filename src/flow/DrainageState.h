#pragma once

#include <vector>

#include "flow/DrainageOptions.h"
#include "flow/FlowingCluster.h"
#include "network/Network.h"

namespace eqnet {

// What the drainage needs of every element (pore k, then throat t at
// numPores + t), worked out once.
struct DrainageElements {
    std::vector<double> entryPressure; // Pa
    std::vector<double> neckPressure; // of each throat, Pa (by throat, not by element)
    std::vector<double> area; // of the cross-section, m²
    std::vector<double> hydraulic; // single-phase, per length, times the viscosity
    std::vector<double> areaFactor; // corner water area: (σ/Pc)² · areaFactor
    std::vector<double> conductanceFactor; // corner water conductance: (σ/Pc)⁴ · conductanceFactor
    std::vector<double> volume;
    std::vector<double> clay;
    std::vector<char> cornerWater; // angular: keeps water in its corners
};

DrainageElements drainageElementsOf(const Network& network, const DrainageOptions& options);

// The network at one capillary pressure: the water saturation and, per
// throat, the conduit conductances of each phase (0 where the phase does
// not fill all three pieces) and the electrical conductance.
struct DrainageState {
    double waterSaturation = 1.0;
    std::vector<double> water;
    std::vector<double> oil;
    std::vector<double> electrical;
};

// `oilFilled` marks the elements that hold oil at `pressure`.
DrainageState drainageStateAt(const Network& network, const DrainageElements& elements,
                              const std::vector<char>& oilFilled, double pressure, const DrainageOptions& options);

// The pores that carry a phase from the inlet to the outlet: those of the
// clusters joined by throats of conductance above 0 that have such a throat
// to each reservoir. They are numbered in the order of `order`, which must
// list every pore that can carry it: the single-phase flowing cluster's, in
// its order along space, holds every phase's cluster and gives the solves
// blocks of near pores.
FlowingCluster phaseCluster(const Network& network, const std::vector<double>& conductance,
                            const std::vector<int>& order);

} // namespace eqnet

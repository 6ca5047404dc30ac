#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "flow/ConductanceSolve.h"
#include "flow/FlowOptions.h"
#include "network/Network.h"

namespace eqnet {

inline constexpr double squareMetresPerMilliDarcy = 9.869233e-16;

// Single-phase flow along x through a network: pressure 1 Pa at the inlet
// reservoir (throat end -1) and 0 at the outlet reservoir (end 0), and the
// same with voltages for the electrical current.
struct FlowResult {
    FlowOptions options; // the resistivities used
    // Some cluster joins the inlet to the outlet. Without one nothing flows:
    // the permeability is 0 and the formation factor infinite.
    bool flows = false;
    double permeability = 0.0; // m²: Q μ Lx / (Ly Lz ΔP)
    double permeabilityMilliDarcy = 0.0; // mD
    double formationFactor = 0.0; // Ly Lz ΔV / (ρw I Lx)
    double porosity = 0.0; // Σ(V + Vc) of pores and throats / box volume
    double porosityWithoutClay = 0.0; // ΣV / box volume
    std::int64_t flowingPores = 0;
    std::int64_t flowingThroats = 0;
    std::int64_t leftOutPores = 0;
    std::int64_t leftOutThroats = 0;
    SolveFigures pressure; // fluxes in m³/s at a viscosity of 1 Pa·s
    SolveFigures voltage; // currents in A
};

// The solved fields at the drops of 1 Pa and 1 V: the pressure and voltage
// of each pore (by id - 1; 0 outside the flowing cluster), and the flux
// (m³/s at a viscosity of 1 Pa·s) and current (A) of each throat from its
// first end to its second (0 outside the flowing cluster).
struct FlowFields {
    std::vector<double> pressure;
    std::vector<double> voltage;
    std::vector<double> flux;
    std::vector<double> current;
};

// What the flow solves need of a network and nothing more: the box, the
// pore count, the porosity, the flowing cluster, the ends of every throat
// and the two conductances of each flowing one (0 for the others). Made
// from a network that stays in memory, whose throat ends it then reads
// (the network must outlive it), or from a network handed over, whose
// throat ends it keeps while the rest is freed: a large network's other
// records need not stay beside the solves.
struct FlowProblem {
    FlowOptions options;
    int numPores = 0;
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    double porosity = 0.0;
    double porosityWithoutClay = 0.0;
    FlowingCluster flowing;
    ThroatEnds ends; // the network's throat ends, or ownedLinks
    std::vector<ThroatLink> ownedLinks;
    std::vector<double> hydraulic;
    std::vector<double> electrical;

    FlowProblem() = default;
    FlowProblem(FlowProblem&&) = default; // `ends` moves with the vector it views
    FlowProblem& operator=(FlowProblem&&) = default;
    FlowProblem(const FlowProblem&) = delete;
    FlowProblem& operator=(const FlowProblem&) = delete;

    std::size_t throatCount() const { return ends.links.size(); }
};

// The problem of a network. Throws a RunError when a flowing throat's
// conductance is not a finite number of at least 0.
FlowProblem flowProblemOf(const Network& network, const FlowOptions& options = {});
FlowProblem flowProblemOf(Network&& network, const FlowOptions& options = {});

// Permeability, formation factor and porosity of a network, and with
// `fields` the solved fields there. Throws a RunError when a flowing
// throat's conductance is not a finite number of at least 0, or when a
// solve does not converge.
FlowResult computeFlow(const Network& network, const FlowOptions& options = {}, FlowFields* fields = nullptr);
FlowResult computeFlow(const FlowProblem& problem, FlowFields* fields = nullptr);
// The same from a problem handed over: without `fields`, the hydraulic
// conductances and the pressures go before the voltage solve.
FlowResult computeFlow(FlowProblem&& problem, FlowFields* fields = nullptr);

// The porosity with clay and without: Σ(V + Vc) and ΣV of the pores and
// throats over the box volume.
std::pair<double, double> networkPorosity(const Network& network);

} // namespace eqnet

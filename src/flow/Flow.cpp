#include "flow/Flow.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/RunError.h"
#include "flow/Conductance.h"
#include "flow/FlowingCluster.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

constexpr double pressureDrop = 1.0; // Pa
constexpr double voltageDrop = 1.0; // V

std::size_t poreCountOf(const Network& network)
{
    return static_cast<std::size_t>(std::max(network.numPores, 0));
}

} // namespace

std::pair<double, double> networkPorosity(const Network& network)
{
    double volume = 0.0;
    double clay = 0.0;
    // The real pores only: a generated network keeps its two reservoir
    // records after them.
    for (std::size_t k = 0; k < poreCountOf(network); ++k) {
        volume += network.pores[k].volume;
        clay += network.pores[k].clayVolume;
    }
    for (const Throat& throat : network.allThroats()) {
        volume += throat.volume;
        clay += throat.clayVolume;
    }
    const double box = network.lengthX * network.lengthY * network.lengthZ;
    return {(volume + clay) / box, volume / box};
}

namespace {

struct ThroatConductances {
    std::vector<double> hydraulic;
    std::vector<double> electrical;
};

bool usable(double conductance)
{
    return std::isfinite(conductance) && conductance >= 0.0;
}

// The conduit conductances of the flowing throats (0 for the others).
ThroatConductances conductancesOf(const Network& network, const FlowingCluster& flowing, const FlowOptions& options)
{
    std::vector<ElementConductance> ofPore(poreCountOf(network));
    for (std::size_t k = 0; k < ofPore.size(); ++k) {
        if (flowing.unknownOfPore[k] >= 0) {
            ofPore[k] = elementConductance(network.pores[k].radius, network.pores[k].shapeFactor, options);
        }
    }
    auto side = [&](const ThroatEnd& end) {
        ConduitPiece piece;
        if (endKind(network, end.id) == EndKind::pore) {
            const auto k = static_cast<std::size_t>(end.id - 1);
            piece.length = end.length;
            piece.perLength = ofPore[k];
            piece.clayVolume = network.pores[k].clayVolume;
        }
        return piece; // a reservoir end adds nothing
    };
    auto flows = [&](const ThroatEnd& end) {
        const EndKind kind = endKind(network, end.id);
        return kind == EndKind::inlet || kind == EndKind::outlet
            || (kind == EndKind::pore && flowing.unknownOfPore[static_cast<std::size_t>(end.id - 1)] >= 0);
    };

    ThroatConductances conductances;
    conductances.hydraulic.assign(network.throatCount(), 0.0);
    conductances.electrical.assign(network.throatCount(), 0.0);
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const Throat throat = network.throat(t);
        if (!flows(throat.pore1) || !flows(throat.pore2)) {
            continue;
        }
        const ConduitPiece throatPiece{throat.length, elementConductance(throat.radius, throat.shapeFactor, options),
                                       throat.clayVolume};
        const ConduitConductance conduit
            = conduitConductance(throatPiece, side(throat.pore1), side(throat.pore2), options);
        if (!usable(conduit.hydraulic) || !usable(conduit.electrical)) {
            throw RunError("throat " + std::to_string(throat.id)
                           + ": its conduit has no finite conductance of at least 0"
                             " (expected finite radii and lengths, lengths of at least 0, positive shape factors and"
                             " a length above 0)");
        }
        conductances.hydraulic[t] = conduit.hydraulic;
        conductances.electrical[t] = conduit.electrical;
    }
    return conductances;
}

// A throat end's potential: the inlet's 1, the outlet's 0, a flowing
// pore's solved one, 0 elsewhere.
double endPotential(const Network& network, const FlowingCluster& flowing, const std::vector<double>& solved, int id)
{
    switch (endKind(network, id)) {
    case EndKind::inlet:
        return 1.0;
    case EndKind::pore: {
        const int unknown = flowing.unknownOfPore[static_cast<std::size_t>(id - 1)];
        return unknown >= 0 ? solved[static_cast<std::size_t>(unknown)] : 0.0;
    }
    default:
        return 0.0;
    }
}

// The pore potentials and throat fluxes of one solve.
void fillField(const Network& network, const FlowingCluster& flowing, const std::vector<double>& solved,
               const std::vector<double>& conductance, double drop, std::vector<double>& ofPore,
               std::vector<double>& ofThroat)
{
    ofPore.assign(poreCountOf(network), 0.0);
    for (std::size_t k = 0; k < ofPore.size(); ++k) {
        ofPore[k] = drop * endPotential(network, flowing, solved, static_cast<int>(k) + 1);
    }
    ofThroat.assign(network.throatCount(), 0.0);
    for (std::size_t t = 0; t < ofThroat.size(); ++t) {
        const ThroatLink& link = network.throatLinks[t];
        ofThroat[t] = drop * conductance[t]
            * (endPotential(network, flowing, solved, link.pore1) - endPotential(network, flowing, solved, link.pore2));
    }
}

} // namespace

FlowResult computeFlow(const Network& network, const FlowOptions& options, FlowFields* fields)
{
    FlowResult result;
    result.options = options;
    std::tie(result.porosity, result.porosityWithoutClay) = networkPorosity(network);
    const FlowingCluster flowing = findFlowingCluster(network);
    result.flowingPores = flowing.flowingPores;
    result.flowingThroats = flowing.flowingThroats;
    result.leftOutPores = flowing.leftOutPores;
    result.leftOutThroats = flowing.leftOutThroats;
    result.flows = flowing.flows();
    if (!result.flows) {
        result.formationFactor = std::numeric_limits<double>::infinity();
        if (fields != nullptr) {
            *fields
                = {std::vector<double>(poreCountOf(network), 0.0), std::vector<double>(poreCountOf(network), 0.0),
                   std::vector<double>(network.throatCount(), 0.0), std::vector<double>(network.throatCount(), 0.0)};
        }
        return result;
    }

    const ThroatConductances conductances = conductancesOf(network, flowing, options);
    // The two solves are independent and each runs in one thread in a fixed
    // order, so solving them side by side gives the same figures.
    // The solved potentials, for the fields (each solve starts from 0).
    std::vector<double> pressures;
    std::vector<double> voltages;
    auto voltage = std::async(std::launch::async, [&] {
        return solveConductanceNetwork(network, flowing, conductances.electrical, "voltage", voltages);
    });
    std::exception_ptr pressureError;
    try {
        result.pressure = solveConductanceNetwork(network, flowing, conductances.hydraulic, "pressure", pressures);
    } catch (...) {
        pressureError = std::current_exception();
    }
    result.voltage = voltage.get();
    if (pressureError) {
        std::rethrow_exception(pressureError);
    }

    const double flowArea = network.lengthY * network.lengthZ;
    result.permeability = result.pressure.flux * network.lengthX / (flowArea * pressureDrop);
    result.permeabilityMilliDarcy = result.permeability / squareMetresPerMilliDarcy;
    result.formationFactor
        = flowArea * voltageDrop / (options.waterResistivity * result.voltage.flux * network.lengthX);
    if (fields != nullptr) {
        fillField(network, flowing, pressures, conductances.hydraulic, pressureDrop, fields->pressure, fields->flux);
        fillField(network, flowing, voltages, conductances.electrical, voltageDrop, fields->voltage, fields->current);
    }
    return result;
}

} // namespace eqnet

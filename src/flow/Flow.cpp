#include "flow/Flow.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "base/RunError.h"
#include "base/Threads.h"
#include "flow/Conductance.h"
#include "flow/FieldSolves.h"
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
    // A throat's volume and clay only: its side lengths would be two more
    // scattered reads, of its end pores, in a generated network. Its row is
    // asked for a few throats ahead, the rows being in radius order.
    constexpr std::size_t ahead = 16;
    const std::size_t throats = network.throatCount();
    for (std::size_t t = 0; t < throats; ++t) {
        if (t + ahead < throats) {
            const ThroatLink& next = network.throatLinks[t + ahead];
            if (next.row != ThroatLink::noRow) {
                __builtin_prefetch(&network.throatData[static_cast<std::size_t>(next.row)]);
            }
        }
        const double throatVolume = network.throatWithoutSides(t).volume;
        volume += throatVolume;
        clay += network.throatClayVolume(t, throatVolume);
    }
    const double box = network.lengthX * network.lengthY * network.lengthZ;
    return {(volume + clay) / box, volume / box};
}

namespace {

bool usable(double conductance)
{
    return std::isfinite(conductance) && conductance >= 0.0;
}

// Throats are taken in pieces of this many, whatever the thread count.
constexpr std::size_t throatsPerPiece = 16384;

RunError unusableConduit(std::size_t t)
{
    return RunError("throat " + std::to_string(t + 1)
                    + ": its conduit has no finite conductance of at least 0"
                      " (expected finite radii and lengths, lengths of at least 0, positive shape factors and"
                      " a length above 0)");
}

// The conduit conductances of the flowing throats (0 for the others), on
// the options' threads; a throat without one is a RunError (the lowest such
// throat, whatever the thread count).
void addConductances(const Network& network, FlowProblem& problem)
{
    const FlowingCluster& flowing = problem.flowing;
    const FlowOptions& options = problem.options;
    const auto threads = static_cast<int>(threadsFor(options.threads));
    std::vector<ElementConductance> ofPore;
    fillLarge(ofPore, poreCountOf(network), ElementConductance{}, threads);
    parallelFor(ofPore.size(), throatsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (flowing.unknownOfPore[k] >= 0) {
                ofPore[k] = elementConductance(network.pores[k].radius, network.pores[k].shapeFactor, options);
            }
        }
    });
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

    const std::size_t count = network.throatCount();
    fillLarge(problem.hydraulic, count, 0.0, threads);
    fillLarge(problem.electrical, count, 0.0, threads);
    std::vector<std::size_t> firstUnusable((count + throatsPerPiece - 1) / throatsPerPiece, count);
    parallelFor(count, throatsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const Throat throat = network.throat(t);
            if (!flows(throat.pore1) || !flows(throat.pore2)) {
                continue;
            }
            const ConduitPiece throatPiece{
                throat.length, elementConductance(throat.radius, throat.shapeFactor, options), throat.clayVolume};
            const ConduitConductance conduit
                = conduitConductance(throatPiece, side(throat.pore1), side(throat.pore2), options);
            if (!usable(conduit.hydraulic) || !usable(conduit.electrical)) {
                firstUnusable[begin / throatsPerPiece] = t;
                return;
            }
            problem.hydraulic[t] = conduit.hydraulic;
            problem.electrical[t] = conduit.electrical;
        }
    });
    for (const std::size_t t : firstUnusable) {
        if (t < count) {
            throw unusableConduit(t);
        }
    }
}

// A throat end's potential: the inlet's 1, the outlet's 0, a flowing
// pore's solved one, 0 elsewhere.
double endPotential(const FlowProblem& problem, const std::vector<double>& solved, int id)
{
    switch (endKind(problem.numPores, id)) {
    case EndKind::inlet:
        return 1.0;
    case EndKind::pore: {
        const int unknown = problem.flowing.unknownOfPore[static_cast<std::size_t>(id - 1)];
        return unknown >= 0 ? solved[static_cast<std::size_t>(unknown)] : 0.0;
    }
    default:
        return 0.0;
    }
}

// The pore potentials and throat fluxes of one solve.
void fillField(const FlowProblem& problem, const std::vector<double>& solved, const std::vector<double>& conductance,
               double drop, std::vector<double>& ofPore, std::vector<double>& ofThroat)
{
    ofPore.assign(static_cast<std::size_t>(std::max(problem.numPores, 0)), 0.0);
    for (std::size_t k = 0; k < ofPore.size(); ++k) {
        ofPore[k] = drop * endPotential(problem, solved, static_cast<int>(k) + 1);
    }
    ofThroat.assign(problem.throatCount(), 0.0);
    for (std::size_t t = 0; t < ofThroat.size(); ++t) {
        const ThroatLink& link = problem.ends.links[t];
        ofThroat[t] = drop * conductance[t]
            * (endPotential(problem, solved, link.pore1) - endPotential(problem, solved, link.pore2));
    }
}

// The two solves (see solvePressureAndVoltage). The solved
// potentials go to the two vectors (each solve starts from 0). With
// `owned` (the problem's, to spare), the throat ends, the flowing cluster's
// numbering and the conductances go once both systems are assembled.
void solveBoth(const FlowProblem& problem, FlowProblem* owned, FlowResult& result, std::vector<double>& pressures,
               std::vector<double>& voltages)
{
    const auto threads = static_cast<int>(threadsFor(problem.options.threads));
    const FieldSolves solves = solvePressureAndVoltage(problem.ends, problem.flowing, problem.hydraulic,
                                                       problem.electrical, pressures, voltages, threads, [&] {
                                                           if (owned != nullptr) {
                                                               owned->ends.links = {};
                                                               releaseMemory(owned->ownedLinks);
                                                               releaseMemory(owned->flowing.unknownOfPore);
                                                               releaseMemory(owned->hydraulic);
                                                               releaseMemory(owned->electrical);
                                                           }
                                                       });
    result.pressure = solves.pressure;
    result.voltage = solves.voltage;
}

} // namespace

FlowProblem flowProblemOf(const Network& network, const FlowOptions& options)
{
    FlowProblem problem;
    problem.options = options;
    problem.numPores = network.numPores;
    problem.lengthX = network.lengthX;
    problem.lengthY = network.lengthY;
    problem.lengthZ = network.lengthZ;
    // The porosity is a sum in a fixed order, on a thread of its own beside
    // the steps that share out their work.
    auto porosity
        = std::async(std::launch::async | std::launch::deferred, [&network] { return networkPorosity(network); });
    problem.flowing = findFlowingCluster(network, static_cast<int>(threadsFor(options.threads)));
    problem.ends = throatEndsOf(network);
    if (problem.flowing.flows()) {
        addConductances(network, problem);
    }
    std::tie(problem.porosity, problem.porosityWithoutClay) = porosity.get();
    return problem;
}

FlowProblem flowProblemOf(Network&& network, const FlowOptions& options)
{
    Network given = std::move(network);
    // What the problem does not read goes first: the pore lists are about
    // a sixth of a read network.
    given.poreLists = PoreLists{};
    releaseMemory(given.achievedCoordination);
    FlowProblem problem = flowProblemOf(given, options);
    problem.ownedLinks = std::move(given.throatLinks);
    problem.ends.links = problem.ownedLinks;
    return problem; // the rest of the network is freed here
}

FlowResult computeFlow(const Network& network, const FlowOptions& options, FlowFields* fields)
{
    return computeFlow(flowProblemOf(network, options), fields);
}

namespace {

FlowResult solveProblem(const FlowProblem& problem, FlowProblem* owned, FlowFields* fields)
{
    FlowResult result;
    result.options = problem.options;
    result.porosity = problem.porosity;
    result.porosityWithoutClay = problem.porosityWithoutClay;
    const FlowingCluster& flowing = problem.flowing;
    result.flowingPores = flowing.flowingPores;
    result.flowingThroats = flowing.flowingThroats;
    result.leftOutPores = flowing.leftOutPores;
    result.leftOutThroats = flowing.leftOutThroats;
    result.flows = flowing.flows();
    const auto poreCount = static_cast<std::size_t>(std::max(problem.numPores, 0));
    if (!result.flows) {
        result.formationFactor = std::numeric_limits<double>::infinity();
        if (fields != nullptr) {
            *fields
                = {std::vector<double>(poreCount, 0.0), std::vector<double>(poreCount, 0.0),
                   std::vector<double>(problem.throatCount(), 0.0), std::vector<double>(problem.throatCount(), 0.0)};
        }
        return result;
    }
    std::vector<double> pressures;
    std::vector<double> voltages;
    solveBoth(problem, fields == nullptr ? owned : nullptr, result, pressures, voltages);

    const double flowArea = problem.lengthY * problem.lengthZ;
    result.permeability = result.pressure.flux * problem.lengthX / (flowArea * pressureDrop);
    result.permeabilityMilliDarcy = result.permeability / squareMetresPerMilliDarcy;
    result.formationFactor
        = flowArea * voltageDrop / (problem.options.waterResistivity * result.voltage.flux * problem.lengthX);
    if (fields != nullptr) {
        fillField(problem, pressures, problem.hydraulic, pressureDrop, fields->pressure, fields->flux);
        fillField(problem, voltages, problem.electrical, voltageDrop, fields->voltage, fields->current);
    }
    return result;
}

} // namespace

FlowResult computeFlow(const FlowProblem& problem, FlowFields* fields)
{
    return solveProblem(problem, nullptr, fields);
}

FlowResult computeFlow(FlowProblem&& problem, FlowFields* fields)
{
    return solveProblem(problem, &problem, fields);
}

} // namespace eqnet

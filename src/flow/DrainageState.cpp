/*
 * Works out, for a network draining under given options, what each pore and throat contributes to
 * the flow of water, oil and current, and which pores a phase can cross. The pressure-independent
 * figures come first and once, from drainageElementsOf. Each drainageStateAt call then combines
 * them with a capillary pressure and the oil-filled marks, first into pieces per element, then
 * into one conduit per throat. A conductance table from that state can go to phaseCluster, which
 * numbers the pores to solve for. No state is kept between calls; what ties them together is the
 * element numbering, pores first and throats after, with pore ids one above their index.
 */
#include "flow/DrainageState.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "base/Threads.h"
#include "flow/Conductance.h"
#include "flow/CornerGeometry.h"
#include "network/Connectivity.h"
#include "network/DisjointSets.h"

namespace eqnet {

namespace {

void setElement(DrainageElements& elements, std::size_t e, double radius, double shapeFactor, double volume,
                double clay, const DrainageOptions& options)
{
    const CornerGeometry geometry = cornerGeometry(radius, shapeFactor, options.contactAngle, options.tension);
    elements.entryPressure[e] = geometry.entryPressure;
    elements.area[e] = geometry.section.area;
    // Held apart from the drainage's viscosities, so that phasePiecesAt can divide the same figure
    // by the water's or the oil's.
    elements.hydraulic[e] = elementConductance(radius, shapeFactor, FlowOptions{}).hydraulic;
    elements.areaFactor[e] = geometry.areaFactor;
    elements.conductanceFactor[e] = geometry.conductanceFactor;
    elements.volume[e] = volume;
    elements.clay[e] = clay;
    elements.cornerWater[e] = geometry.corners > 0 ? 1 : 0;
}

// Elements are taken in pieces of this many, whatever the thread count.
constexpr std::size_t elementsPerPiece = 16384;

// Per length, of one element at the step's pressure.
struct PhasePieces {
    // Both hydraulic tables are already divided by their phase's viscosity.
    std::vector<double> water;
    std::vector<double> oil;
    std::vector<double> electrical;
    double waterVolume = 0.0; // with the clay
    double totalVolume = 0.0;
};

// An element without oil keeps its full area and single-phase conductance for water. One with oil
// keeps only corner water, whose size follows from the meniscus radius, so `pressure` must be
// above 0 once any element is marked as filled.
PhasePieces phasePiecesAt(const DrainageElements& elements, const std::vector<char>& oilFilled, double pressure,
                          const DrainageOptions& options)
{
    const std::size_t count = elements.area.size();
    PhasePieces pieces;
    pieces.water.resize(count);
    pieces.oil.resize(count);
    pieces.electrical.resize(count);
    const double radius = options.tension / pressure; // of the oil-water menisci
    for (std::size_t e = 0; e < count; ++e) {
        double share = 1.0;
        double water = elements.hydraulic[e];
        if (oilFilled[e] != 0) {
            // The corner water's part of the cross-section. With a tension of 0.03 and a pressure
            // of 6000 the radius is 5e-6; an area factor of 2 and an area of 1e-9 then give 5e-11
            // / 1e-9 = 0.05. At low pressure the formula can exceed the element itself, hence the
            // cap at 1.
            share = std::min(1.0, elements.areaFactor[e] * radius * radius / elements.area[e]);
            if (share < 1.0) {
                // Falls with the fourth power of the radius: doubling the pressure quarters the
                // share but leaves a sixteenth of this conductance. A capped share keeps the
                // single-phase value instead, and its oil conductance below becomes 0.
                water = elements.conductanceFactor[e] * (radius * radius) * (radius * radius);
            }
        }
        pieces.water[e] = water / options.waterViscosity;
        pieces.oil[e] = elements.hydraulic[e] * (1.0 - share) / options.oilViscosity;
        // Water and oil conduct side by side, each over its part of the area.
        pieces.electrical[e]
            = elements.area[e] * (share / options.waterResistivity + (1.0 - share) / options.oilResistivity);
        // Clay stays full of water whatever the pressure. A volume of 9 with a share of 0.2 and a
        // clay volume of 1 holds 1.8 + 1 = 2.8 of 10, a saturation of 0.28.
        pieces.waterVolume += elements.volume[e] * share + elements.clay[e];
        pieces.totalVolume += elements.volume[e] + elements.clay[e];
    }
    return pieces;
}

// Zero passes, since it stands for a phase that cannot get through; infinity and NaN do not.
bool usable(double conductance)
{
    return std::isfinite(conductance) && conductance >= 0.0;
}

} // namespace

DrainageElements drainageElementsOf(const Network& network, const DrainageOptions& options)
{
    DrainageElements elements;
    // A negative count is taken as no pores; cast directly it would wrap to a huge size.
    const auto pores = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::size_t count = pores + network.throatCount();
    const auto threads = static_cast<int>(threadsFor(0));
    for (auto* table : {&elements.entryPressure, &elements.area, &elements.hydraulic, &elements.areaFactor,
                        &elements.conductanceFactor, &elements.volume, &elements.clay}) {
        fillLarge(*table, count, 0.0, threads);
    }
    fillLarge(elements.cornerWater, count, char{0}, threads);
    fillLarge(elements.neckPressure, network.throatCount(), 0.0, threads);
    // Each element writes only its own slots of tables sized beforehand, so the pieces need no
    // locking and the result does not depend on the thread count.
    parallelFor(count, elementsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) {
            if (e < pores) {
                const Pore& pore = network.pores[e];
                setElement(elements, e, pore.radius, pore.shapeFactor, pore.volume, pore.clayVolume, options);
                continue;
            }
            const Throat throat = network.throat(e - pores);
            setElement(elements, e, throat.radius, throat.shapeFactor, throat.volume, throat.clayVolume, options);
            elements.neckPressure[e - pores] = neckPressureOf(throat.radius, options.contactAngle, options.tension);
        }
    });
    return elements;
}

DrainageState drainageStateAt(const Network& network, const DrainageElements& elements,
                              const std::vector<char>& oilFilled, double pressure, const DrainageOptions& options)
{
    const PhasePieces pieces = phasePiecesAt(elements, oilFilled, pressure, options);
    const auto pores = static_cast<std::size_t>(std::max(network.numPores, 0));
    const FlowOptions flowOptions{.waterResistivity = options.waterResistivity,
                                  .clayResistivity = options.clayResistivity};
    DrainageState state;
    // A network without any volume counts as full of water, which avoids 0 / 0.
    state.waterSaturation = pieces.totalVolume > 0.0 ? pieces.waterVolume / pieces.totalVolume : 1.0;
    state.water.assign(network.throatCount(), 0.0);
    state.oil.assign(network.throatCount(), 0.0);
    state.electrical.assign(network.throatCount(), 0.0);
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const Throat throat = network.throat(t);
        const std::size_t self = pores + t;
        bool water = pieces.water[self] > 0.0;
        bool oil = pieces.oil[self] > 0.0;
        auto piece = [&](const ThroatEnd& end, const std::vector<double>& phase) {
            ConduitPiece side;
            // A reservoir end has no element behind it and keeps the default piece.
            if (endKind(network, end.id) == EndKind::pore) {
                const auto k = static_cast<std::size_t>(end.id - 1);
                side = {end.length, {phase[k], pieces.electrical[k]}, network.pores[k].clayVolume};
            }
            return side;
        };
        // One pore piece without the phase blocks the whole conduit; a reservoir end blocks
        // neither phase.
        for (const ThroatEnd& end : {throat.pore1, throat.pore2}) {
            if (endKind(network, end.id) == EndKind::pore) {
                water = water && pieces.water[static_cast<std::size_t>(end.id - 1)] > 0.0;
                oil = oil && pieces.oil[static_cast<std::size_t>(end.id - 1)] > 0.0;
            }
        }
        const ConduitPiece waterThroat{throat.length, {pieces.water[self], pieces.electrical[self]}, throat.clayVolume};
        const ConduitConductance withWater = conduitConductance(waterThroat, piece(throat.pore1, pieces.water),
                                                                piece(throat.pore2, pieces.water), flowOptions);
        const ConduitPiece oilThroat{throat.length, {pieces.oil[self], pieces.electrical[self]}, throat.clayVolume};
        const ConduitConductance withOil = conduitConductance(oilThroat, piece(throat.pore1, pieces.oil),
                                                              piece(throat.pore2, pieces.oil), flowOptions);
        state.water[t] = water ? withWater.hydraulic : 0.0;
        state.oil[t] = oil ? withOil.hydraulic : 0.0;
        // Both conduits are given the same electrical pieces, lengths and clay, so one of them
        // supplies the figure.
        state.electrical[t] = withWater.electrical;
        // Checked after blocked phases are set to 0, so whatever the conduit formula returns for
        // an absent phase does not raise an error.
        if (!usable(state.water[t]) || !usable(state.oil[t]) || !usable(state.electrical[t])) {
            throw RunError("throat " + std::to_string(throat.id)
                           + ": its conduit has no finite conductance of at least 0"
                             " at a capillary pressure of "
                           + std::to_string(pressure) + " Pa");
        }
    }
    return state;
}

// Pores are united first and reservoir contacts gathered per cluster afterwards. The reservoirs
// are not nodes of the union-find: as nodes they would merge separate clusters that merely touch
// the same reservoir.
FlowingCluster phaseCluster(const Network& network, const std::vector<double>& conductance,
                            const std::vector<int>& order)
{
    const auto pores = static_cast<std::size_t>(std::max(network.numPores, 0));
    DisjointSets sets(pores);
    std::vector<char> atInlet(pores, 0);
    std::vector<char> atOutlet(pores, 0);
    FlowingCluster flowing;
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        // Written as a negation so that NaN is skipped too.
        if (!(conductance[t] > 0.0)) {
            continue;
        }
        const ThroatLink& link = network.throatLinks[t];
        const EndKind kind1 = endKind(network, link.pore1);
        const EndKind kind2 = endKind(network, link.pore2);
        if (kind1 == EndKind::pore && kind2 == EndKind::pore) {
            sets.unite(static_cast<std::size_t>(link.pore1 - 1), static_cast<std::size_t>(link.pore2 - 1));
        } else if (kind1 == EndKind::pore || kind2 == EndKind::pore) {
            const auto pore = static_cast<std::size_t>((kind1 == EndKind::pore ? link.pore1 : link.pore2) - 1);
            const EndKind reservoir = kind1 == EndKind::pore ? kind2 : kind1;
            if (reservoir == EndKind::inlet) {
                atInlet[pore] = 1;
            } else if (reservoir == EndKind::outlet) {
                atOutlet[pore] = 1;
            }
        }
    }
    std::vector<char> rootAtInlet(pores, 0);
    std::vector<char> rootAtOutlet(pores, 0);
    for (std::size_t k = 0; k < pores; ++k) {
        // Contacts move to the roots only once all unions are done, because a root can change with
        // each union.
        rootAtInlet[sets.find(k)] |= atInlet[k];
        rootAtOutlet[sets.find(k)] |= atOutlet[k];
    }
    flowing.unknownOfPore.assign(pores, -1);
    // `order` holds pore indices from 0, each at most once, as a repeat would take a second
    // number. With {2, 0, 1} and pores 0 and 2 flowing, pore 2 becomes unknown 0, pore 0 unknown
    // 1, and pore 1 stays at -1.
    for (const int pore : order) {
        const auto k = static_cast<std::size_t>(pore);
        const std::size_t root = sets.find(k);
        if (rootAtInlet[root] != 0 && rootAtOutlet[root] != 0) {
            flowing.unknownOfPore[k] = flowing.unknowns++;
        }
    }
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(pores) - flowing.flowingPores;
    auto flowingEnd = [&](int id) {
        const EndKind kind = endKind(network, id);
        return kind == EndKind::inlet || kind == EndKind::outlet
            || (kind == EndKind::pore && flowing.unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0);
    };
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const ThroatLink& link = network.throatLinks[t];
        // A throat running straight from one reservoir to another counts as carrying, though it
        // adds no unknown.
        const bool carries = conductance[t] > 0.0 && flowingEnd(link.pore1) && flowingEnd(link.pore2);
        ++(carries ? flowing.flowingThroats : flowing.leftOutThroats);
    }
    return flowing;
}

} // namespace eqnet

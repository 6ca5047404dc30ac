#include "flow/Drainage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <future>
#include <numbers>
#include <optional>
#include <string>

#include "base/RunError.h"
#include "base/Threads.h"
#include "flow/ConductanceSolve.h"
#include "flow/DrainageInvasion.h"
#include "flow/DrainageState.h"
#include "flow/DrainageSteps.h"
#include "flow/Flow.h"

namespace eqnet {

namespace {

void requirePositive(double value, const char* what)
{
    if (!std::isfinite(value) || !(value > 0.0)) {
        throw RunError(std::string("the drainage's ") + what + " must be a finite number above 0");
    }
}

void checkOptions(const DrainageOptions& options)
{
    if (!(options.contactAngle >= 0.0) || !(options.contactAngle < std::numbers::pi / 2.0)) {
        throw RunError("the drainage's contact angle must be from 0 to below 90 degrees");
    }
    requirePositive(options.tension, "interfacial tension");
    requirePositive(options.waterViscosity, "water viscosity");
    requirePositive(options.oilViscosity, "oil viscosity");
    requirePositive(options.waterResistivity, "water resistivity");
    requirePositive(options.oilResistivity, "oil resistivity");
    requirePositive(options.clayResistivity, "clay resistivity");
    requirePositive(options.maxCapillaryPressure, "highest capillary pressure");
    if (!(options.saturationStep > 0.0) || !(options.saturationStep <= 1.0)) {
        throw RunError("the drainage's saturation step must be above 0 and at most 1");
    }
}

// One solve of a step: the flux, and the potential of each pore after it
// (those outside the phase's flowing cluster keep the start's), from which
// the next group's solves of the same quantity start.
struct SolveOutcome {
    double flux = 0.0;
    std::vector<double> byPore;
};

SolveOutcome solveFrom(const Network& network, const std::vector<double>& conductance, const char* quantity,
                       const std::vector<double>& start, bool keepPotentials, int threads)
{
    SolveOutcome outcome;
    const FlowingCluster cluster = phaseCluster(network, conductance);
    if (keepPotentials) {
        outcome.byPore = start;
    }
    if (!cluster.flows()) {
        return outcome;
    }
    std::vector<double> potential(static_cast<std::size_t>(cluster.unknowns));
    for (std::size_t k = 0; k < start.size(); ++k) {
        if (cluster.unknownOfPore[k] >= 0) {
            potential[static_cast<std::size_t>(cluster.unknownOfPore[k])] = start[k];
        }
    }
    outcome.flux = solveConductanceNetwork(network, cluster, conductance, quantity, potential, threads).flux;
    for (std::size_t k = 0; keepPotentials && k < start.size(); ++k) {
        if (cluster.unknownOfPore[k] >= 0) {
            outcome.byPore[k] = potential[static_cast<std::size_t>(cluster.unknownOfPore[k])];
        }
    }
    return outcome;
}

SaturationTerms saturationTermsOf(const DrainageElements& elements, double tension)
{
    SaturationTerms terms;
    terms.volume = elements.volume;
    terms.cornerShare.resize(elements.area.size());
    for (std::size_t e = 0; e < elements.area.size(); ++e) {
        terms.cornerShare[e] = elements.areaFactor[e] * tension * tension / elements.area[e];
        terms.totalVolume += elements.volume[e] + elements.clay[e];
    }
    return terms;
}

std::vector<InvasionEvent> eventsOf(const InvasionOrder& invasion, std::size_t pores)
{
    std::vector<InvasionEvent> events(invasion.elements.size());
    for (std::size_t k = 0; k < events.size(); ++k) {
        const auto element = static_cast<std::size_t>(invasion.elements[k]);
        const bool throat = element >= pores;
        events[k] = {throat, static_cast<int>((throat ? element - pores : element) + 1), invasion.pressures[k]};
    }
    return events;
}

// Steps are solved in groups of this many, each solve starting from the
// potentials of the same quantity at the last step of the group before: a
// fixed number, so that the figures do not depend on the number of cores.
constexpr std::size_t stepsAtOnce = 4;

// The three quantities of a step, in the order their errors are reported.
constexpr std::size_t quantities = 3;
constexpr std::size_t oil = 2;
constexpr const char* quantityNames[quantities] = {"voltage", "water pressure", "oil pressure"};

struct StepState {
    double waterSaturation = 1.0;
    std::vector<double> conductance[quantities]; // each freed by its solve
};

StepState stepStateAt(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
                      const DrainageStep& step, const DrainageOptions& options)
{
    std::vector<char> oilFilled(elements.area.size(), 0);
    for (std::size_t k = 0; k < step.filled; ++k) {
        oilFilled[static_cast<std::size_t>(invasion.elements[k])] = 1;
    }
    DrainageState state = drainageStateAt(network, elements, oilFilled, step.pressure, options);
    return {state.waterSaturation, {std::move(state.electrical), std::move(state.water), std::move(state.oil)}};
}

// What the solves of the steps share; the solves go last, so that they are
// waited for before the rest goes.
struct StepSolves {
    std::vector<DrainageStep> steps;
    std::vector<double> zeros; // the potentials the first group starts from
    std::vector<StepState> states;
    std::vector<std::shared_future<void>> stateMade;
    std::vector<std::shared_future<SolveOutcome>> solves; // step by step, quantity by quantity
    std::atomic<bool> abandoned{false}; // the solves not yet started are not wanted
};

// The state of each step, on a thread of its own once the group before has
// its states (so that only a group's states are made side by side), else
// when it is awaited.
void makeStates(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
                const DrainageOptions& options, StepSolves& work)
{
    work.states.resize(work.steps.size());
    work.stateMade.resize(work.steps.size());
    for (std::size_t s = 0; s < work.steps.size(); ++s) {
        const std::size_t groupStart = s - s % stepsAtOnce;
        work.stateMade[s]
            = std::async(std::launch::async | std::launch::deferred, [&, s, groupStart] {
                  for (std::size_t r = groupStart - std::min(groupStart, stepsAtOnce); r < groupStart; ++r) {
                      work.stateMade[r].wait();
                  }
                  work.states[s] = stepStateAt(network, elements, invasion, work.steps[s], options);
              }).share();
    }
}

// The point of each step, in step order; a step's failure is its state's,
// else its first failing solve's in quantity order, and the first step's
// that fails is the one rethrown.
void collectPoints(StepSolves& work, const FlowResult& single, DrainageResult& result, PhaseObserver& observer)
{
    const DrainageOptions& options = result.options;
    const PhaseProgress progress(observer, "solving the drainage steps", std::max<std::size_t>(work.steps.size(), 1));
    for (std::size_t s = 0; s < work.steps.size(); ++s) {
        work.stateMade[s].get();
        double flux[quantities];
        for (std::size_t q = 0; q < quantities; ++q) {
            flux[q] = work.solves[s * quantities + q].get().flux;
        }
        DrainagePoint point;
        point.waterSaturation = work.states[s].waterSaturation;
        point.capillaryPressure = work.steps[s].pressure;
        point.waterRelativePermeability = flux[1] * options.waterViscosity / single.pressure.flux;
        point.oilRelativePermeability = flux[2] * options.oilViscosity / single.pressure.flux;
        point.resistivityIndex = flux[0] > 0.0 ? single.voltage.flux / flux[0] : INFINITY;
        result.points.push_back(point);
        progress.report(s + 1);
    }
    progress.finished();
}

// The threads of a solve (its figures do not depend on them). The water
// and voltage solves of a group's last step, each the start of the next
// group's, are the slowest chain of the curve: they share the cores
// between them; the others run beside them on a thread each.
int threadsOf(std::size_t quantity, bool lastOfGroup)
{
    const int cores = static_cast<int>(availableCores());
    return quantity != oil && lastOfGroup ? std::max(1, cores / 2) : 1;
}

// Starts every step of the curve. Each solve runs on a thread of its own
// as soon as its step's state and the solve it starts from are done, so a
// quantity that converges fast goes on to the next group without waiting
// for the others; its inputs, and so its figures, are those of solving the
// groups one after the other.
void startSteps(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
                const DrainageOptions& options, StepSolves& work)
{
    work.steps = chooseDrainageSteps(invasion, saturationTermsOf(elements, options.tension), options.saturationStep,
                                     options.maxCapillaryPressure);
    const std::size_t count = work.steps.size();
    work.zeros.assign(static_cast<std::size_t>(network.numPores), 0.0);
    makeStates(network, elements, invasion, options, work);
    work.solves.resize(count * quantities);
    for (std::size_t s = 0; s < count; ++s) {
        const std::size_t groupStart = s - s % stepsAtOnce;
        const bool lastOfGroup = s + 1 == std::min(groupStart + stepsAtOnce, count);
        for (std::size_t q = 0; q < quantities; ++q) {
            const auto* from = groupStart == 0 ? nullptr : &work.solves[(groupStart - 1) * quantities + q];
            work.solves[s * quantities + q]
                = std::async(std::launch::async | std::launch::deferred, [&, s, q, from, lastOfGroup] {
                      work.stateMade[s].get();
                      const std::vector<double>& start = from == nullptr ? work.zeros : from->get().byPore;
                      if (work.abandoned) {
                          return SolveOutcome{};
                      }
                      std::vector<double>& conductance = work.states[s].conductance[q];
                      SolveOutcome outcome = solveFrom(network, conductance, quantityNames[q], start, lastOfGroup,
                                                       threadsOf(q, lastOfGroup));
                      std::vector<double>().swap(conductance);
                      return outcome;
                  }).share();
        }
    }
}

// Linear interpolation of a column at Sw = `saturation`, between the first
// two steps on either side of it.
template <typename Column>
std::optional<double> atSaturation(const std::vector<DrainagePoint>& points, double saturation, Column column)
{
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double high = points[k - 1].waterSaturation;
        const double low = points[k].waterSaturation;
        if (high >= saturation && low <= saturation) {
            const double share = high == low ? 0.0 : (high - saturation) / (high - low);
            return column(points[k - 1]) + share * (column(points[k]) - column(points[k - 1]));
        }
    }
    return std::nullopt;
}

std::optional<double> crossoverOf(const std::vector<DrainagePoint>& points)
{
    auto gap
        = [](const DrainagePoint& point) { return point.waterRelativePermeability - point.oilRelativePermeability; };
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double before = gap(points[k - 1]);
        const double after = gap(points[k]);
        if (before > 0.0 && after <= 0.0) {
            const double share = before / (before - after);
            return points[k - 1].waterSaturation + share * (points[k].waterSaturation - points[k - 1].waterSaturation);
        }
    }
    return std::nullopt;
}

} // namespace

DrainageSummary summarizeDrainage(const std::vector<DrainagePoint>& points)
{
    auto pc = [](const DrainagePoint& p) { return p.capillaryPressure; };
    auto krw = [](const DrainagePoint& p) { return p.waterRelativePermeability; };
    auto kro = [](const DrainagePoint& p) { return p.oilRelativePermeability; };
    auto ri = [](const DrainagePoint& p) { return p.resistivityIndex; };
    DrainageSummary summary;
    summary.pcAt08 = atSaturation(points, 0.8, pc);
    summary.pcAt05 = atSaturation(points, 0.5, pc);
    summary.pcAt03 = atSaturation(points, 0.3, pc);
    summary.krwAt05 = atSaturation(points, 0.5, krw);
    summary.kroAt05 = atSaturation(points, 0.5, kro);
    summary.krwAt03 = atSaturation(points, 0.3, krw);
    summary.kroAt03 = atSaturation(points, 0.3, kro);
    summary.riAt05 = atSaturation(points, 0.5, ri);
    summary.crossoverSaturation = crossoverOf(points);
    return summary;
}

namespace {

struct Invaded {
    DrainageElements elements;
    InvasionOrder invasion;
};

Invaded invadedOf(const Network& network, const DrainageOptions& options)
{
    Invaded invaded{drainageElementsOf(network, options), {}};
    invaded.invasion
        = invadeElements(elementGraphOf(network), invaded.elements.entryPressure, invaded.elements.neckPressure,
                         invaded.elements.cornerWater, options.maxCapillaryPressure);
    return invaded;
}

} // namespace

DrainageResult computeDrainage(const Network& network, const DrainageOptions& options, PhaseObserver& observer)
{
    checkOptions(options);
    DrainageResult result;
    result.options = options;
    result.points.push_back(DrainagePoint{});
    // The single-phase flow on the threads beside the invasion order (mostly
    // one thread's work) and the steps; those are kept only if the flow
    // flows, and the flow's error comes first.
    auto flow = std::async(std::launch::async | std::launch::deferred, [&] {
        return computeFlow(
            network,
            FlowOptions{.waterResistivity = options.waterResistivity, .clayResistivity = options.clayResistivity});
    });
    // The steps do not need the flow's figures until their points are made.
    std::optional<Invaded> invaded;
    StepSolves work;
    std::exception_ptr invasionError;
    try {
        invaded = invadedOf(network, options);
        startSteps(network, invaded->elements, invaded->invasion, options, work);
    } catch (...) {
        invasionError = std::current_exception();
    }
    try {
        const FlowResult single = flow.get();
        result.flows = single.flows && single.pressure.flux > 0.0 && single.voltage.flux > 0.0;
        result.permeability = single.permeability;
        result.formationFactor = single.formationFactor;
        if (result.flows) {
            if (invasionError) {
                std::rethrow_exception(invasionError);
            }
            result.trappedElements = invaded->invasion.trapped;
            result.events = eventsOf(invaded->invasion, static_cast<std::size_t>(network.numPores));
            collectPoints(work, single, result, observer);
        }
    } catch (...) {
        work.abandoned = true;
        throw;
    }
    work.abandoned = true;
    result.summary = summarizeDrainage(result.points);
    return result;
}

} // namespace eqnet

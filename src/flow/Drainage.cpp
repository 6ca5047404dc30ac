#include "flow/Drainage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/AvailableMemory.h"
#include "base/RunError.h"
#include "base/Threads.h"
#include "flow/ConductanceSolve.h"
#include "flow/DrainageInvasion.h"
#include "flow/DrainageState.h"
#include "flow/DrainageSteps.h"
#include "flow/Flow.h"

namespace eqnet {

namespace {

// The value test is written as a negation, and together with isfinite it rejects NaN and infinity
// as well as zero and negative values.
void requirePositive(double value, const char* what)
{
    if (!std::isfinite(value) || !(value > 0.0)) {
        throw RunError(std::string("the drainage's ") + what + " must be a finite number above 0");
    }
}

void checkOptions(const DrainageOptions& options)
{
    // Negated comparisons make a NaN angle fail too. Exactly 90 degrees is refused because the
    // entry pressure divides by the square of cos θ.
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

// The flux of one solve of a step, from the start potentials by pore.
double solveFrom(const Network& network, const std::vector<double>& conductance, const char* quantity,
                 const std::vector<double>& start, const std::vector<int>& order)
{
    const FlowingCluster cluster = phaseCluster(network, conductance, order);
    if (!cluster.flows()) {
        return 0.0;
    }
    std::vector<double> potential(static_cast<std::size_t>(cluster.unknowns));
    for (std::size_t k = 0; k < start.size(); ++k) {
        if (cluster.unknownOfPore[k] >= 0) {
            potential[static_cast<std::size_t>(cluster.unknownOfPore[k])] = start[k];
        }
    }
    return solveConductanceNetwork(network, cluster, conductance, quantity, potential).flux;
}

SaturationTerms saturationTermsOf(const DrainageElements& elements, double tension)
{
    SaturationTerms terms;
    terms.volume = elements.volume;
    terms.cornerShare.resize(elements.area.size());
    for (std::size_t e = 0; e < elements.area.size(); ++e) {
        // Divided by Pc², this is the share of the cross-section that corner water takes up: the
        // corner area is areaFactor·(σ/Pc)², here over the element's own area.
        terms.cornerShare[e] = elements.areaFactor[e] * tension * tension / elements.area[e];
        // Clay volume counts in the total but not in the per-element volumes above, so the two do
        // not add up to each other when clay is present.
        terms.totalVolume += elements.volume[e] + elements.clay[e];
    }
    return terms;
}

std::vector<InvasionEvent> eventsOf(const InvasionOrder& invasion, std::size_t pores)
{
    std::vector<InvasionEvent> events(invasion.elements.size());
    for (std::size_t k = 0; k < events.size(); ++k) {
        const auto element = static_cast<std::size_t>(invasion.elements[k]);
        // Elements number the pores first and the throats after them, from 0, while events carry
        // ids from 1. With 100 pores, element 99 is pore 100 and element 100 is throat 1.
        const bool throat = element >= pores;
        events[k] = {throat, static_cast<int>((throat ? element - pores : element) + 1), invasion.pressures[k]};
    }
    return events;
}

// The three quantities of a step, in the order their errors are reported.
constexpr std::size_t quantities = 3;
constexpr std::size_t voltage = 0;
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

// What every solve starts from: the single-phase potentials (the voltage
// for the voltage, the pressure for both phases), by pore, and the order
// the phase clusters number their pores in. Each solve of the curve starts
// from these alone, so no solve waits for another and none depends on which
// ran first.
struct SolveStart {
    std::vector<double> voltage;
    std::vector<double> pressure;
    std::vector<int> order;
};

// The solves of the steps, each (step, quantity) a task, taken in a fixed
// order by threads that each run one solve at a time; the workers go last,
// so that they are waited for before the rest goes.
struct StepSolves {
    std::vector<DrainageStep> steps;
    SolveStart start;
    std::vector<StepState> states;
    std::vector<std::shared_future<void>> stateMade; // made by the first solve of the step that needs it
    std::vector<std::size_t> taskOrder; // step * quantities + quantity
    std::vector<std::promise<double>> fluxes; // by step * quantities + quantity
    std::vector<std::shared_future<double>> fluxOf;
    std::atomic<std::size_t> nextTask{0};
    std::atomic<bool> abandoned{false}; // the solves not yet started are not wanted
    std::vector<std::future<void>> workers;
};

// The voltage solves of every step first, in step order, so that each
// makes its step's state and none waits for another's; then the water
// solves, and the oil solves from the last step back: the oil clusters grow
// with the steps, so the longest solves go first and the shortest fill the end.
std::vector<std::size_t> taskOrderOf(std::size_t steps)
{
    std::vector<std::size_t> order;
    for (std::size_t q = 0; q < oil; ++q) {
        for (std::size_t s = 0; s < steps; ++s) {
            order.push_back(s * quantities + q);
        }
    }
    for (std::size_t s = steps; s-- > 0;) {
        order.push_back(s * quantities + oil);
    }
    return order;
}

void runTasks(const Network& network, StepSolves& work)
{
    for (std::size_t k = work.nextTask++; k < work.taskOrder.size(); k = work.nextTask++) {
        const std::size_t task = work.taskOrder[k];
        const std::size_t s = task / quantities;
        const std::size_t q = task % quantities;
        try {
            if (work.abandoned) {
                throw RunError("the drainage was abandoned");
            }
            work.stateMade[s].get();
            std::vector<double>& conductance = work.states[s].conductance[q];
            const std::vector<double>& start = q == voltage ? work.start.voltage : work.start.pressure;
            const double flux = solveFrom(network, conductance, quantityNames[q], start, work.start.order);
            std::vector<double>().swap(conductance);
            work.fluxes[task].set_value(flux);
        } catch (...) {
            work.fluxes[task].set_exception(std::current_exception());
        }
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
        double flux[quantities];
        for (std::size_t q = 0; q < quantities; ++q) {
            work.fluxOf[s * quantities + q].wait();
        }
        work.stateMade[s].get();
        for (std::size_t q = 0; q < quantities; ++q) {
            flux[q] = work.fluxOf[s * quantities + q].get();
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

// Bytes a solve holds per throat of the network, about (its system, its
// multigrid levels and its vectors: some 240 MB at 2·10^6 throats).
constexpr std::uint64_t solveBytesPerThroat = 128;
// More solves at once than this would add their memory for little: they
// share the memory bandwidth.
constexpr std::size_t mostSolvesAtOnce = 16;

// One solve per core, but no more than the memory left can hold.
std::size_t solvesAtOnce(std::size_t throats)
{
    std::size_t count = std::min<std::size_t>(availableCores(), mostSolvesAtOnce);
    const std::uint64_t left = availableMemory();
    const std::uint64_t perSolve = std::max<std::uint64_t>(throats, 1) * solveBytesPerThroat;
    if (left > 0) {
        count = std::min<std::size_t>(count, static_cast<std::size_t>(std::max<std::uint64_t>(left / perSolve, 1)));
    }
    return count;
}

// Starts the solves of every step on solvesAtOnce threads (on the calling
// thread alone, to the end, if no thread can be had). A step's state is
// made by the first of its solves that starts.
void startSteps(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
                const DrainageOptions& options, StepSolves& work)
{
    work.steps = chooseDrainageSteps(invasion, saturationTermsOf(elements, options.tension), options.saturationStep,
                                     options.maxCapillaryPressure);
    const std::size_t count = work.steps.size();
    work.states.resize(count);
    for (std::size_t s = 0; s < count; ++s) {
        work.stateMade.push_back(std::async(std::launch::deferred, [&, s] {
                                     work.states[s] = stepStateAt(network, elements, invasion, work.steps[s], options);
                                 }).share());
    }
    work.taskOrder = taskOrderOf(count);
    work.fluxes.resize(count * quantities);
    for (std::promise<double>& flux : work.fluxes) {
        work.fluxOf.push_back(flux.get_future().share());
    }
    const std::size_t threads = std::min(solvesAtOnce(network.throatCount()), work.taskOrder.size());
    for (std::size_t k = 0; k < threads; ++k) {
        try {
            work.workers.push_back(std::async(std::launch::async, [&] { runTasks(network, work); }));
        } catch (const std::system_error&) {
            break; // no more threads to be had: the others take the tasks
        }
    }
    if (work.workers.empty()) {
        runTasks(network, work);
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
        // Assumes saturation falls along the points. A saturation the curve never reaches yields
        // an empty result instead of an extrapolated one.
        if (high >= saturation && low <= saturation) {
            // Two points of equal saturation would give 0/0, so the earlier one is taken. For Pc
            // of 1000 at Sw 0.6 and 3000 at Sw 0.4, Sw 0.5 gives a share of 0.5 and Pc 2000.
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
        // Looks for the first place where water stops being the more mobile phase. The strict test
        // on one side keeps before − after above 0 in the division.
        if (before > 0.0 && after <= 0.0) {
            const double share = before / (before - after);
            // Gaps of 0.3 at Sw 0.5 and −0.1 at Sw 0.4 give a share of 0.75 and a crossover at
            // 0.425.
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

struct SingleFlow {
    FlowResult result;
    SolveStart start;
};

// The single-phase flow, with its potentials and the order of its flowing
// pores along space for the steps' solves.
SingleFlow singleFlowOf(const Network& network, const DrainageOptions& options)
{
    FlowProblem problem = flowProblemOf(
        network, FlowOptions{.waterResistivity = options.waterResistivity, .clayResistivity = options.clayResistivity});
    SingleFlow single;
    const std::vector<int>& unknownOfPore = problem.flowing.unknownOfPore;
    single.start.order.resize(static_cast<std::size_t>(problem.flowing.unknowns));
    for (std::size_t k = 0; k < unknownOfPore.size(); ++k) {
        if (unknownOfPore[k] >= 0) {
            single.start.order[static_cast<std::size_t>(unknownOfPore[k])] = static_cast<int>(k);
        }
    }
    FlowFields fields;
    single.result = computeFlow(std::move(problem), &fields);
    single.start.voltage = std::move(fields.voltage);
    single.start.pressure = std::move(fields.pressure);
    return single;
}

} // namespace

DrainageResult computeDrainage(const Network& network, const DrainageOptions& options, PhaseObserver& observer)
{
    checkOptions(options);
    DrainageResult result;
    result.options = options;
    result.points.push_back(DrainagePoint{});
    // The single-phase flow on the threads beside the invasion order (one
    // thread's work); the steps, which start from its potentials, are solved
    // only if it flows, and its error comes first.
    auto flow = std::async(std::launch::async | std::launch::deferred, [&] { return singleFlowOf(network, options); });
    std::optional<Invaded> invaded;
    std::exception_ptr invasionError;
    try {
        invaded = invadedOf(network, options);
    } catch (...) {
        invasionError = std::current_exception();
    }
    SingleFlow single = flow.get();
    result.flows = single.result.flows && single.result.pressure.flux > 0.0 && single.result.voltage.flux > 0.0;
    result.permeability = single.result.permeability;
    result.formationFactor = single.result.formationFactor;
    if (result.flows) {
        if (invasionError) {
            std::rethrow_exception(invasionError);
        }
        result.trappedElements = invaded->invasion.trapped;
        StepSolves work;
        work.start = std::move(single.start);
        try {
            startSteps(network, invaded->elements, invaded->invasion, options, work);
            result.events = eventsOf(invaded->invasion, static_cast<std::size_t>(network.numPores));
            collectPoints(work, single.result, result, observer);
        } catch (...) {
            work.abandoned = true;
            throw;
        }
    }
    result.summary = summarizeDrainage(result.points);
    return result;
}

} // namespace eqnet

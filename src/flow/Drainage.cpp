#include "flow/Drainage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <numbers>
#include <string>

#include "base/RunError.h"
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

// The potentials of each pore from the last solve of one quantity, from
// which the next solve starts.
class WarmStart {
public:
    explicit WarmStart(std::size_t pores) : byPore(pores, 0.0) { }

    SolveFigures solve(const Network& network, const std::vector<double>& conductance, const char* quantity)
    {
        const FlowingCluster cluster = phaseCluster(network, conductance);
        if (!cluster.flows()) {
            return {};
        }
        std::vector<double> potential(static_cast<std::size_t>(cluster.unknowns));
        for (std::size_t k = 0; k < byPore.size(); ++k) {
            if (cluster.unknownOfPore[k] >= 0) {
                potential[static_cast<std::size_t>(cluster.unknownOfPore[k])] = byPore[k];
            }
        }
        const SolveFigures figures = solveConductanceNetwork(network, cluster, conductance, quantity, potential);
        for (std::size_t k = 0; k < byPore.size(); ++k) {
            if (cluster.unknownOfPore[k] >= 0) {
                byPore[k] = potential[static_cast<std::size_t>(cluster.unknownOfPore[k])];
            }
        }
        return figures;
    }

private:
    std::vector<double> byPore;
};

struct StepFluxes {
    double water = 0.0;
    double oil = 0.0;
    double current = 0.0;
};

// The three solves of a step side by side: each runs in one thread in a
// fixed order, so the figures do not depend on how they are scheduled (a
// solve that gets no thread of its own runs on this one when it is awaited).
StepFluxes solveStep(const Network& network, const DrainageState& state, WarmStart& water, WarmStart& oil,
                     WarmStart& voltage)
{
    auto waterSolve = std::async(std::launch::async | std::launch::deferred,
                                 [&] { return water.solve(network, state.water, "water pressure"); });
    auto oilSolve = std::async(std::launch::async | std::launch::deferred,
                               [&] { return oil.solve(network, state.oil, "oil pressure"); });
    StepFluxes fluxes;
    std::exception_ptr error;
    try {
        fluxes.current = voltage.solve(network, state.electrical, "voltage").flux;
    } catch (...) {
        error = std::current_exception();
    }
    for (auto* solve : {&waterSolve, &oilSolve}) {
        try {
            const double flux = solve->get().flux;
            (solve == &waterSolve ? fluxes.water : fluxes.oil) = flux;
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return fluxes;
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

// Steps are solved this many at a time, side by side, each starting from
// the potentials of the last step of the group before: a fixed number, so
// that the figures do not depend on the number of cores.
constexpr std::size_t stepsAtOnce = 4;

struct StepStarts {
    WarmStart water;
    WarmStart oil;
    WarmStart voltage;
};

DrainagePoint solveDrainageStep(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
                                const DrainageStep& step, const FlowResult& single, const DrainageOptions& options,
                                StepStarts& starts)
{
    std::vector<char> oilFilled(elements.area.size(), 0);
    for (std::size_t k = 0; k < step.filled; ++k) {
        oilFilled[static_cast<std::size_t>(invasion.elements[k])] = 1;
    }
    const DrainageState state = drainageStateAt(network, elements, oilFilled, step.pressure, options);
    const StepFluxes fluxes = solveStep(network, state, starts.water, starts.oil, starts.voltage);
    DrainagePoint point;
    point.waterSaturation = state.waterSaturation;
    point.capillaryPressure = step.pressure;
    point.waterRelativePermeability = fluxes.water * options.waterViscosity / single.pressure.flux;
    point.oilRelativePermeability = fluxes.oil * options.oilViscosity / single.pressure.flux;
    point.resistivityIndex = fluxes.current > 0.0 ? single.voltage.flux / fluxes.current : INFINITY;
    return point;
}

// Every step of the curve, a group at a time (a step that gets no thread
// of its own is solved on this one when it is awaited).
void addSteps(const Network& network, const DrainageElements& elements, const InvasionOrder& invasion,
              const FlowResult& single, DrainageResult& result, PhaseObserver& observer)
{
    const DrainageOptions& options = result.options;
    const auto steps = chooseDrainageSteps(invasion, saturationTermsOf(elements, options.tension),
                                           options.saturationStep, options.maxCapillaryPressure);
    const PhaseProgress progress(observer, "solving the drainage steps", std::max<std::size_t>(steps.size(), 1));
    const auto pores = static_cast<std::size_t>(network.numPores);
    StepStarts last{WarmStart(pores), WarmStart(pores), WarmStart(pores)};
    for (std::size_t first = 0; first < steps.size(); first += stepsAtOnce) {
        const std::size_t count = std::min(stepsAtOnce, steps.size() - first);
        std::vector<StepStarts> starts(count, last);
        std::vector<std::future<DrainagePoint>> points;
        for (std::size_t k = 0; k < count; ++k) {
            points.push_back(std::async(std::launch::async | std::launch::deferred, [&, k] {
                return solveDrainageStep(network, elements, invasion, steps[first + k], single, options, starts[k]);
            }));
        }
        std::exception_ptr error;
        for (auto& point : points) {
            try {
                result.points.push_back(point.get());
            } catch (...) {
                error = error ? error : std::current_exception();
            }
        }
        if (error) {
            std::rethrow_exception(error);
        }
        last = starts.back();
        progress.report(first + count);
    }
    progress.finished();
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

DrainageResult computeDrainage(const Network& network, const DrainageOptions& options, PhaseObserver& observer)
{
    checkOptions(options);
    DrainageResult result;
    result.options = options;
    result.points.push_back(DrainagePoint{});
    const FlowResult single = computeFlow(
        network, FlowOptions{.waterResistivity = options.waterResistivity, .clayResistivity = options.clayResistivity});
    result.flows = single.flows && single.pressure.flux > 0.0 && single.voltage.flux > 0.0;
    result.permeability = single.permeability;
    result.formationFactor = single.formationFactor;
    if (result.flows) {
        const DrainageElements elements = drainageElementsOf(network, options);
        const InvasionOrder invasion
            = invadeElements(elementGraphOf(network), elements.entryPressure, elements.neckPressure,
                             elements.cornerWater, options.maxCapillaryPressure);
        result.trappedElements = invasion.trapped;
        result.events = eventsOf(invasion, static_cast<std::size_t>(network.numPores));
        addSteps(network, elements, invasion, single, result, observer);
    }
    result.summary = summarizeDrainage(result.points);
    return result;
}

} // namespace eqnet

#include "flow/DrainageSteps.h"

#include <cmath>

namespace eqnet {

namespace {

// Sw once the first `filled` elements hold oil: the water left is the
// total less their volume plus their corner water.
struct RunningSaturation {
    double total = 0.0;
    double filledVolume = 0.0;
    double cornerVolume = 0.0; // Σ V·cornerShare: corner water times Pc²

    double at(double pressure) const { return (total - filledVolume + cornerVolume / (pressure * pressure)) / total; }
    // The pressure at which the corners bring Sw down to `target`, or
    // infinity if they never do.
    double pressureFor(double target) const
    {
        const double bulk = target * total - (total - filledVolume);
        return bulk > 0.0 ? std::sqrt(cornerVolume / bulk) : INFINITY;
    }
};

} // namespace

std::vector<DrainageStep> chooseDrainageSteps(const InvasionOrder& invasion, const SaturationTerms& terms,
                                              double saturationStep, double maxPressure)
{
    std::vector<DrainageStep> steps;
    RunningSaturation water{.total = terms.totalVolume};
    double target = 1.0 - saturationStep;
    const std::size_t count = invasion.elements.size();
    std::size_t filled = 0;
    while (filled < count) {
        const double pressure = invasion.pressures[filled];
        for (; filled < count && invasion.pressures[filled] == pressure; ++filled) {
            const auto element = static_cast<std::size_t>(invasion.elements[filled]);
            water.filledVolume += terms.volume[element];
            water.cornerVolume += terms.volume[element] * terms.cornerShare[element];
        }
        if (water.at(pressure) <= target) {
            steps.push_back({pressure, filled});
            target = water.at(pressure) - saturationStep;
        }
        // Up to the next filling, only the corners drain.
        const double next = filled < count ? invasion.pressures[filled] : maxPressure;
        for (double between = water.pressureFor(target); between < next; between = water.pressureFor(target)) {
            steps.push_back({between, filled});
            target -= saturationStep;
        }
    }
    if (steps.empty() || steps.back().pressure < maxPressure) {
        steps.push_back({maxPressure, filled});
    }
    return steps;
}

} // namespace eqnet

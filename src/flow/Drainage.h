#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "flow/DrainageOptions.h"
#include "network/Network.h"
#include "network/PhaseObserver.h"

namespace eqnet {

// One step of the drainage: the water saturation of the whole pore volume
// (clay counts as water), the capillary pressure, each phase's relative
// permeability and the resistivity index.
struct DrainagePoint {
    double waterSaturation = 1.0;
    double capillaryPressure = 0.0; // Pa
    double waterRelativePermeability = 1.0;
    double oilRelativePermeability = 0.0;
    double resistivityIndex = 1.0;
};

// An element filling with oil: a pore or a throat (by id) and the
// capillary pressure at which it fills.
struct InvasionEvent {
    bool throat = false;
    int id = 0;
    double capillaryPressure = 0.0;
};

// Figures read off the curve by linear interpolation between its steps;
// unset where the curve does not reach them.
struct DrainageSummary {
    std::optional<double> pcAt08, pcAt05, pcAt03;
    std::optional<double> krwAt05, kroAt05, krwAt03, kroAt03;
    std::optional<double> riAt05;
    std::optional<double> crossoverSaturation; // where krw = kro
};

struct DrainageResult {
    DrainageOptions options;
    // Some cluster joins the inlet to the outlet; without one nothing drains
    // and the curve is its first point alone.
    bool flows = false;
    double permeability = 0.0; // m², single-phase
    double formationFactor = 0.0; // with the water's resistivity
    std::vector<DrainagePoint> points;
    std::vector<InvasionEvent> events; // up to the highest capillary pressure
    std::int64_t trappedElements = 0; // reached by oil, their water trapped
    DrainageSummary summary;
};

// Primary drainage of a network along x: oil enters from the inlet
// reservoir, water leaves through the outlet. Throws a RunError for
// options out of range, for conductances that are not finite numbers of at
// least 0 and for solves that do not converge. The figures do not depend on
// the number of threads. The share of the steps solved goes to `observer`.
DrainageResult computeDrainage(const Network& network, const DrainageOptions& options = {},
                               PhaseObserver& observer = silentObserver());

// The figures of the summary from the steps of a curve.
DrainageSummary summarizeDrainage(const std::vector<DrainagePoint>& points);

} // namespace eqnet

#pragma once

#include <cstddef>
#include <vector>

#include "flow/DrainageInvasion.h"

namespace eqnet {

// A step of the drainage: its capillary pressure and how many elements of
// the invasion order are then filled with oil.
struct DrainageStep {
    double pressure = 0.0;
    std::size_t filled = 0;
};

// What the choice of the steps reads of each element: its volume, and the
// share of it that corner water keeps once it is filled, times Pc² (the
// share at Pc is cornerShare / Pc², up to 1).
struct SaturationTerms {
    std::vector<double> volume;
    std::vector<double> cornerShare;
    double totalVolume = 0.0; // of every element, with the clay
};

// The capillary pressures at which Sw has fallen by about `saturationStep`
// since the last step, found from the invasion order in one pass (corner
// water counted without its cap at a full element), and last `maxPressure`
// itself. Each step is an element's filling pressure, or a pressure between
// two of them at which the corners alone have drained the step.
std::vector<DrainageStep> chooseDrainageSteps(const InvasionOrder& invasion, const SaturationTerms& terms,
                                              double saturationStep, double maxPressure);

} // namespace eqnet

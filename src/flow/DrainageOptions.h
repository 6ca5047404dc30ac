#pragma once

namespace eqnet {

// The fluids, the wetting and the steps of a primary drainage: oil
// displacing water from a water-wet network.
struct DrainageOptions {
    double contactAngle = 0.0; // receding, radians, 0 to below π/2
    double tension = 0.03; // N/m
    double waterViscosity = 1e-3; // Pa·s
    double oilViscosity = 1e-3; // Pa·s
    double waterResistivity = 1.2; // Ω·m
    double oilResistivity = 1000.0; // Ω·m
    double clayResistivity = 1.0; // Ω·m, as the single-phase flow's
    double maxCapillaryPressure = 2e5; // Pa
    double saturationStep = 0.05; // the fall of Sw from one step to the next, about
};

} // namespace eqnet

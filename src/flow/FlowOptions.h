#pragma once

namespace eqnet {

// The fluid and the rock of a flow computation.
struct FlowOptions {
    double waterResistivity = 1.0; // Ω·m, of the water that fills the pores
    double clayResistivity = 1.0;  // Ω·m, of the clay, which conducts electricity only
};

} // namespace eqnet

#pragma once

#include <cstdint>

namespace eqnet {

// An axis of the box: the direction of a flow computation.
enum class FlowAxis { x, y, z };

// The fluid and the rock of a flow computation.
struct FlowOptions {
    double waterResistivity = 1.0; // Ω·m, of the water that fills the pores
    double clayResistivity = 1.0; // Ω·m, of the clay, which conducts electricity only
    // The axis the figures are along; computeFlowAlong sets it in its result.
    FlowAxis axis = FlowAxis::x;
    // Threads of the solves (0: every core); the figures are the same for any count.
    unsigned threads = 0;
};

} // namespace eqnet

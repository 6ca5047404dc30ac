#pragma once

#include "flow/FlowOptions.h"

namespace eqnet {

// Cross-sections are classed by shape factor G = A / P²: triangles up to
// just above the equilateral triangle's √3/36, squares below 0.07, circles
// above. Each class has one shape factor G* used in its formulas.
enum class ElementShape { triangle, square, circle };

struct CrossSection {
    ElementShape shape = ElementShape::circle;
    double shapeFactor = 0.0; // G*
    double area = 0.0; // R² / (4 G*)
};

CrossSection crossSectionOf(double radius, double shapeFactor);

// Conductances of a pore or throat per unit length: hydraulic (times the
// viscosity, m⁴) and electrical (S·m).
struct ElementConductance {
    double hydraulic = 0.0;
    double electrical = 0.0;
};

ElementConductance elementConductance(double radius, double shapeFactor, const FlowOptions& options);

// One piece of a conduit: its length, conductances per length and clay
// volume. A reservoir end is a piece of length 0 and clay 0.
struct ConduitPiece {
    double length = 0.0;
    ElementConductance perLength;
    double clayVolume = 0.0;
};

struct ConduitConductance {
    double hydraulic = 0.0; // m³ / (Pa·s) times the viscosity
    double electrical = 0.0; // S
};

// The throat and its two pore sides in series (a piece of length 0 adds
// nothing); the clay of all three conducts electricity in parallel over the
// whole length: + (Vc_t + Vc_1 + Vc_2) / (L² ρc).
ConduitConductance conduitConductance(const ConduitPiece& throat, const ConduitPiece& pore1Side,
                                      const ConduitPiece& pore2Side, const FlowOptions& options);

} // namespace eqnet

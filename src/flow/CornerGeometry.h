#pragma once

#include <array>

#include "flow/Conductance.h"

namespace eqnet {

// The capillary figures of one pore or throat cross-section (shaped as in
// the single-phase flow: triangle, square or circle by shape factor) for a
// contact angle θ and an interfacial tension σ.
//
// Half-angles of a triangle of shape factor G: β2 is taken at the middle of
// the range that G allows, a fixed choice so that a network always drains
// the same way; β1 and β3 follow from G and β2.
struct CornerGeometry {
    CrossSection section;
    int corners = 0; // corners that hold water behind an oil meniscus
    std::array<double, 4> halfAngles{};
    // Piston-like entry pressure, Pa.
    double entryPressure = 0.0;
    // Water in the corners of the oil-filled element at capillary pressure
    // Pc: area (σ/Pc)² · areaFactor, hydraulic conductance per length (times
    // the viscosity) (σ/Pc)⁴ · conductanceFactor.
    double areaFactor = 0.0;
    double conductanceFactor = 0.0;
};

// The three half-angles of a triangle of shape factor G (up to √3/36),
// smallest first.
std::array<double, 3> triangleHalfAngles(double shapeFactor);

// One corner of half-angle β holding water at contact angle θ: the
// dimensionless area Ã (area over the squared apex distance) and the
// conductance coefficient c·Ã²·G_c (conductance per length, times the
// viscosity, over the apex distance to the fourth).
struct CornerFigures {
    double area = 0.0;
    double conductance = 0.0;
};
CornerFigures cornerFigures(double halfAngle, double contactAngle);

// The capillary pressure at which oil passes out of a throat of inscribed
// radius r into the wider pore beyond: the meniscus bulges out of the
// throat's mouth as a cap, and the most curved cap the mouth can hold is
// the hemisphere on its inscribed circle (the corner water does not widen
// it), so 2σ·cos θ / r whatever the shape. Entering the throat takes the
// lower piston-like entry pressure of an angular duct.
double neckPressureOf(double radius, double contactAngle, double tension);

// Everything above for an element of inscribed radius r and shape factor G.
CornerGeometry cornerGeometry(double radius, double shapeFactor, double contactAngle, double tension);

} // namespace eqnet

/*
 * Gives pores and throats a hydraulic and an electrical conductance and joins three pieces into
 * one conduit. A shape factor first selects a cross-section, whose own factor and area then yield
 * conductances per length. The conduit divides these by the piece lengths and adds the resistances
 * in series, with clay as a parallel path. No viscosity enters the hydraulic values.
 */
#include "flow/Conductance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eqnet {

namespace {

const double equilateralShapeFactor = std::sqrt(3.0) / 36.0;
constexpr double triangleMargin = 1e-5; // triangles: G ≤ √3/36 + 1e-5
constexpr double triangleCeilingGap = 5e-5; // G* ≤ √3/36 − 5e-5
constexpr double squareLimit = 0.07; // squares: G < 0.07
constexpr double squareShapeFactor = 1.0 / 16.0;
constexpr double circleShapeFactor = 1.0 / (4.0 * std::numbers::pi);
constexpr double triangleHydraulic = 0.6;
constexpr double squareHydraulic = 0.5623;

// Resistance of one piece: its length over its conductance per length.
double resistanceOf(double length, double perLength)
{
    // A piece of no length resists nothing, even if its conductance is 0, where the division would
    // give NaN.
    return length == 0.0 ? 0.0 : length / perLength;
}

} // namespace

CrossSection crossSectionOf(double radius, double shapeFactor)
{
    CrossSection section;
    // √3/36 is about 0.04811. A factor of 0.0481 is a triangle and is lowered to about 0.04806;
    // 0.05 becomes a square with 0.0625, and 0.07 a circle with about 0.0796.
    if (shapeFactor <= equilateralShapeFactor + triangleMargin) {
        section.shape = ElementShape::triangle;
        section.shapeFactor = std::min(shapeFactor, equilateralShapeFactor - triangleCeilingGap);
    } else if (shapeFactor < squareLimit) {
        section.shape = ElementShape::square;
        section.shapeFactor = squareShapeFactor;
    } else {
        section.shape = ElementShape::circle;
        section.shapeFactor = circleShapeFactor;
    }
    // Uses the factor just set, not the one given, so shape and area agree: a circle gets πr², a
    // square 4r².
    section.area = radius * radius / (4.0 * section.shapeFactor);
    return section;
}

ElementConductance elementConductance(double radius, double shapeFactor, const FlowOptions& options)
{
    const CrossSection section = crossSectionOf(radius, shapeFactor);
    const double area = section.area;
    ElementConductance conductance;
    switch (section.shape) {
    case ElementShape::triangle:
        conductance.hydraulic = triangleHydraulic * (area * area) * section.shapeFactor;
        break;
    case ElementShape::square:
        conductance.hydraulic = squareHydraulic * (area * area) * section.shapeFactor;
        break;
    case ElementShape::circle:
        // With area πr² this is πr⁴/8, the Poiseuille value.
        conductance.hydraulic = radius * radius * area / 8.0;
        break;
    }
    conductance.electrical = area / options.waterResistivity;
    return conductance;
}

ConduitConductance conduitConductance(const ConduitPiece& throat, const ConduitPiece& pore1Side,
                                      const ConduitPiece& pore2Side, const FlowOptions& options)
{
    ConduitConductance conduit;
    // Three pieces with a resistance of 1 each give 1/3, so the tightest piece dominates.
    conduit.hydraulic = 1.0
        / (resistanceOf(throat.length, throat.perLength.hydraulic)
           + resistanceOf(pore1Side.length, pore1Side.perLength.hydraulic)
           + resistanceOf(pore2Side.length, pore2Side.perLength.hydraulic));
    conduit.electrical = 1.0
        / (resistanceOf(throat.length, throat.perLength.electrical)
           + resistanceOf(pore1Side.length, pore1Side.perLength.electrical)
           + resistanceOf(pore2Side.length, pore2Side.perLength.electrical));
    const double clay = throat.clayVolume + pore1Side.clayVolume + pore2Side.clayVolume;
    // Clay volume over length is a mean clay area, and over length again a conductance: volume 2,
    // length 2 and resistivity 1 add 0.5. Added after the series sum, it conducts beside the
    // water. Without clay the division is skipped.
    if (clay != 0.0) {
        const double length = throat.length + pore1Side.length + pore2Side.length;
        conduit.electrical += clay / (length * length * options.clayResistivity);
    }
    return conduit;
}

} // namespace eqnet

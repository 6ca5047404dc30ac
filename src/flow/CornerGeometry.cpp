/*
 * Turns a cross-section's inscribed radius and shape factor, with a contact angle and a tension,
 * into the pressure at which oil enters and the water its corners then keep. cornerGeometry drives
 * the rest: it sets the half-angles, counts the corners that can hold a meniscus, and only then
 * asks for the entry pressure, which sums over those corners. The figures of each corner, scaled
 * by its apex distance, add up to factors that need only σ/Pc to give an area or a conductance.
 * Angles are in radians, and nothing is kept between calls.
 */
#include "flow/CornerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eqnet {

namespace {

constexpr double pi = std::numbers::pi;
// Within this of θ + β = π/2 the corner formulas are 0/0: their limits are
// taken instead.
constexpr double rightAngleBand = 0.01;

// Σ over the water-holding corners of cos θ·cos(θ+β)/sin β − (π/2 − θ − β),
// in the entry pressure of an angular element.
double menisciSum(const CornerGeometry& geometry, double contactAngle)
{
    double sum = 0.0;
    for (int k = 0; k < geometry.corners; ++k) {
        const double beta = geometry.halfAngles[static_cast<std::size_t>(k)];
        // At θ = 0 and β = π/4 the term is 1 − 0.785 = 0.215, so the four corners of a square sum
        // to 0.858.
        sum += std::cos(contactAngle) * std::cos(contactAngle + beta) / std::sin(beta)
            - (pi / 2.0 - contactAngle - beta);
    }
    return sum;
}

double entryPressureOf(const CornerGeometry& geometry, double radius, double contactAngle, double tension)
{
    const double cosine = std::cos(contactAngle);
    // With no corner water, in a circle or at a θ too large for every corner, the meniscus fills
    // the whole section and the cap formula applies.
    if (geometry.corners == 0) {
        return neckPressureOf(radius, contactAngle, tension);
    }
    const double shapeFactor = geometry.section.shapeFactor;
    const double perimeterTerm = 1.0 + 2.0 * std::sqrt(pi * shapeFactor);
    // The clamp keeps a slightly negative argument from turning the pressure into NaN. For a
    // square of G = 1/16 at θ = 0 the root is √(1 − 0.25·0.858) = 0.886 and fd is 1, giving 1.886
    // σ/r, below the 2 σ/r of a circle.
    const double root
        = std::sqrt(std::max(0.0, 1.0 - 4.0 * shapeFactor * menisciSum(geometry, contactAngle) / (cosine * cosine)));
    const double fd = (1.0 + root) / perimeterTerm;
    return tension * perimeterTerm * cosine * fd / radius;
}

} // namespace

std::array<double, 3> triangleHalfAngles(double shapeFactor)
{
    // The acos argument reaches −1 at G = √3/36, the upper limit of G. There both bounds on β2 are
    // 30°, and the triangle comes out equilateral.
    const double third = std::acos(-12.0 * std::sqrt(3.0) * shapeFactor) / 3.0;
    const double smallest = std::atan(2.0 / std::sqrt(3.0) * std::cos(third + 4.0 * pi / 3.0));
    const double largest = std::atan(2.0 / std::sqrt(3.0) * std::cos(third));
    const double beta2 = (smallest + largest) / 2.0;
    const double tangent = std::tan(beta2);
    // In the equilateral case this is exactly 1 on paper, so rounding could push it past 1 and
    // make asin return NaN.
    const double sine = std::min(1.0, (tangent + 4.0 * shapeFactor) * std::sin(beta2) / (tangent - 4.0 * shapeFactor));
    const double beta1 = (std::asin(sine) - beta2) / 2.0;
    const double beta3 = pi / 2.0 - beta1 - beta2;
    std::array<double, 3> angles{beta1, beta2, beta3};
    std::sort(angles.begin(), angles.end());
    return angles;
}

CornerFigures cornerFigures(double halfAngle, double contactAngle)
{
    const double sine = std::sin(halfAngle);
    const double cosine = std::cos(halfAngle);
    const double exactShape = sine * cosine / (4.0 * (1.0 + sine) * (1.0 + sine)); // G_c*
    const double offRight = contactAngle + halfAngle - pi / 2.0;
    CornerFigures figures;
    double shape = exactShape; // G_c
    // cos(θ + β) goes to 0 here and the ratio below grows without bound, so the flat-meniscus
    // limit is used: area sin β·cos β, with G_c equal to G_c*.
    if (std::abs(offRight) < rightAngleBand) {
        figures.area = sine * cosine;
    } else {
        const double ratio = sine / std::cos(contactAngle + halfAngle);
        figures.area = ratio * ratio * (std::cos(contactAngle) / ratio + offRight);
        const double bracket = 1.0 - ratio * offRight;
        shape = figures.area / (4.0 * bracket * bracket);
    }
    // At θ = 0 and β = π/4, G_c* is 0.0429 and G_c is 0.0168, so the coefficient is 1.08 and the
    // conductance about 0.00083. In the flat limit the coefficient is 0.644.
    const double coefficient = 0.364 + 0.28 * exactShape / shape;
    figures.conductance = coefficient * figures.area * figures.area * shape;
    return figures;
}

double neckPressureOf(double radius, double contactAngle, double tension)
{
    return 2.0 * tension * std::cos(contactAngle) / radius;
}

CornerGeometry cornerGeometry(double radius, double shapeFactor, double contactAngle, double tension)
{
    CornerGeometry geometry;
    geometry.section = crossSectionOf(radius, shapeFactor);
    int angles = 0;
    if (geometry.section.shape == ElementShape::triangle) {
        const auto triangle = triangleHalfAngles(geometry.section.shapeFactor);
        std::copy(triangle.begin(), triangle.end(), geometry.halfAngles.begin());
        angles = 3;
    } else if (geometry.section.shape == ElementShape::square) {
        geometry.halfAngles.fill(pi / 4.0);
        angles = 4;
    }
    // Only corners whose half-angle leaves room for a meniscus hold water;
    // the angles are sorted, so these come first.
    for (int k = 0; k < angles; ++k) {
        // At θ = 50° an equilateral triangle keeps all three corners, as 50 < 90 − 30, while a
        // square keeps none, as 50 > 90 − 45.
        if (contactAngle < pi / 2.0 - geometry.halfAngles[static_cast<std::size_t>(k)]) {
            geometry.corners = k + 1;
        }
    }
    geometry.entryPressure = entryPressureOf(geometry, radius, contactAngle, tension);
    for (int k = 0; k < geometry.corners; ++k) {
        const double beta = geometry.halfAngles[static_cast<std::size_t>(k)];
        const double apex = std::cos(contactAngle + beta) / std::sin(beta); // b over σ/Pc
        const CornerFigures corner = cornerFigures(beta, contactAngle);
        // Area grows with the square of the apex distance and conductance with its fourth power. A
        // square at θ = 0 has apex 1 in each corner, so its area factor is 4·0.215 = 0.858.
        geometry.areaFactor += apex * apex * corner.area;
        geometry.conductanceFactor += apex * apex * apex * apex * corner.conductance;
    }
    return geometry;
}

} // namespace eqnet

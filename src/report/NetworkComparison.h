#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/Statistics.h"

namespace eqnet {

// The figures of one side of a comparison, from its statistics (a network's
// own, as eqnet statistics takes them, or a statistics folder's rows).
struct ComparedSample {
    std::string name;
    std::int64_t pores = 0;
    std::int64_t throats = 0;
    double porosity = 0.0; // pore and throat volume over the box, no clay
    std::optional<double> meanCoordination;
    // Pores of each coordination number, from 0 to the largest; negative
    // numbers (which no network has) are left out.
    std::vector<std::int64_t> coordinationCounts;
    // Deciles 1 to 9 (nearest rank of the sorted values), none without rows.
    using Deciles = std::optional<std::array<double, 9>>;
    Deciles poreRadius;
    Deciles throatRadius;
    Deciles throatLength;
    Deciles throatShapeFactor;
};

ComparedSample compareFigures(const Statistics& statistics, std::string name);

// (b - a) / |a|; none when a is 0 or either is not finite.
std::optional<double> relativeDifference(double a, double b);

// Side by side, one figure a line with B's relative difference from A;
// coordination numbers as shares of the pores (those that neither has are
// left out; the JSON lists every number from 0 to the largest).
std::string formatComparison(const ComparedSample& a, const ComparedSample& b);

// The same figures as one JSON object (keys in the README, eqnet compare).
std::string formatComparisonJson(const ComparedSample& a, const ComparedSample& b);

} // namespace eqnet

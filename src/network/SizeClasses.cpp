#include "network/SizeClasses.h"

#include <algorithm>
#include <cmath>

namespace eqnet {

namespace {

constexpr double bandPrior = 0.5;

// Radii at the quantiles k / classes of the rows' radii (k = 1 .. classes - 1).
std::vector<double> quantileBounds(const std::vector<PoreDataRow>& poreRows, int classes)
{
    std::vector<double> radii;
    radii.reserve(poreRows.size());
    for (const PoreDataRow& row : poreRows) {
        if (std::isfinite(row.radius)) {
            radii.push_back(row.radius);
        }
    }
    if (radii.empty()) {
        return {};
    }
    // Only the radii at the quantiles are wanted: each is selected in the
    // part above the one before (the same radii a full sort puts there).
    std::vector<double> bounds;
    auto from = radii.begin();
    for (int k = 1; k < classes; ++k) {
        const auto at = radii.begin()
            + static_cast<std::ptrdiff_t>(radii.size() * static_cast<std::size_t>(k)
                                          / static_cast<std::size_t>(classes));
        std::nth_element(from, at, radii.end());
        bounds.push_back(*at);
        from = at;
    }
    return bounds;
}

} // namespace

SizeClasses::SizeClasses(const std::vector<PoreDataRow>& poreRows, const PlacesInRowOrder& ends)
    : bounds(quantileBounds(poreRows, poreClassCount)), shares(cellCount, 0.0)
{
    constexpr std::size_t pairs = poreClassCount * poreClassCount;
    std::vector<double> distanceSum(pairs, 0.0);
    std::vector<double> count(pairs, 0.0);
    double allDistances = 0.0;
    double interior = 0.0;
    ends.forEach([&](std::size_t, const ThroatEndRow& row) {
        if (row.side != 0 || !std::isfinite(row.distance)) {
            return;
        }
        const int a = classOf(row.radius1);
        const int b = classOf(row.radius2);
        shares[cellOf(a, b)] += 1.0;
        for (const std::size_t at : {index(a, b), index(b, a)}) {
            distanceSum[at] += row.distance;
            count[at] += 1.0;
        }
        allDistances += row.distance;
        interior += 1.0;
    });
    for (double& share : shares) {
        share = interior > 0.0 ? share / interior : 0.0;
    }
    distances.assign(pairs, interior > 0.0 ? allDistances / interior : 0.0);
    for (std::size_t at = 0; at < pairs; ++at) {
        if (count[at] > 0.0) {
            distances[at] = distanceSum[at] / count[at];
        }
    }
    fillBandWeights(ends, interior > 0.0 ? allDistances / interior : 0.0);
}

void SizeClasses::fillBandWeights(const PlacesInRowOrder& ends, double meanOfAll)
{
    constexpr std::size_t pairs = poreClassCount * poreClassCount;
    bandWidth = meanOfAll / 4.0;
    bandWeights.assign(pairs * distanceBands, bandPrior);
    if (!(bandWidth > 0.0) || !std::isfinite(bandWidth)) {
        return;
    }
    ends.forEach([&](std::size_t, const ThroatEndRow& row) {
        if (row.side != 0 || !std::isfinite(row.distance) || row.distance < 0.0) {
            return;
        }
        const auto band = static_cast<std::size_t>(std::min(row.distance / bandWidth, distanceBands - 1.0));
        const int a = classOf(row.radius1);
        const int b = classOf(row.radius2);
        bandWeights[index(a, b) * distanceBands + band] += 1.0;
        if (a != b) {
            bandWeights[index(b, a) * distanceBands + band] += 1.0;
        }
    });
    for (std::size_t at = 0; at < pairs; ++at) {
        for (std::size_t band = 0; band < distanceBands; ++band) {
            const double inner = static_cast<double>(band);
            const double outer = inner + 1.0;
            bandWeights[at * distanceBands + band] /= outer * outer * outer - inner * inner * inner;
        }
    }
}

double SizeClasses::distanceWeight(int a, int b, double distance) const
{
    const double width = distanceBandWidth();
    if (width == 0.0) {
        return 1.0;
    }
    return bandWeight(a, b, bandAlong(distance / width));
}

std::vector<double> SizeClasses::slabWidths(const PlacesInRowOrder& ends, double width) const
{
    std::vector<double> sum(poreClassCount, 0.0);
    std::vector<double> count(poreClassCount, 0.0);
    double sumOfAll = 0.0;
    double countOfAll = 0.0;
    ends.forEach([&](std::size_t, const ThroatEndRow& row) {
        if (row.side == 0 || !std::isfinite(row.distance)) {
            return;
        }
        const auto c = static_cast<std::size_t>(classOf(row.radius1));
        sum[c] += row.distance;
        count[c] += 1.0;
        sumOfAll += row.distance;
        countOfAll += 1.0;
    });
    std::vector<double> widths(poreClassCount, width);
    if (!(sumOfAll > 0.0)) {
        return widths;
    }
    const double meanOfAll = sumOfAll / countOfAll;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (count[c] > 0.0) {
            widths[c] = width * (sum[c] / count[c] / meanOfAll);
        }
    }
    return widths;
}

int SizeClasses::classOf(double radius) const
{
    return static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), radius) - bounds.begin());
}

std::size_t SizeClasses::cellOf(int a, int b)
{
    const auto low = static_cast<std::size_t>(std::min(a, b));
    const auto high = static_cast<std::size_t>(std::max(a, b));
    // Cells of the pairs (low, high), low <= high, row by row of low.
    return low * (2 * (poreClassCount + 1) - low + 1) / 2 + (high - low);
}

std::size_t SizeClasses::cellOf(const ThroatEndRow& row) const
{
    if (row.side != 0) {
        return cellOf(classOf(row.radius1), reservoirClass);
    }
    return cellOf(classOf(row.radius1), classOf(row.radius2));
}

} // namespace eqnet

#include "network/PartnerGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace eqnet {

namespace {

// Cells of the grid are a quarter of the search radius wide (a search then
// reads the cells that meet the ball, about 7 r³ of the box instead of 27 r³
// with cells of one radius), and never so small that there are more than a
// few cells per pore.
constexpr double cellsPerRadius = 4.0;
constexpr double maxCellsPerPore = 4.0;
constexpr double maxCellsPerAxis = 1 << 20;

// Single precision holds centres and radii to 2^-24 of their size; the
// distances of the copies are then within about 2^-22 of (largest
// coordinate + distance) of the true ones. The bound kept is eight times
// that. Copies are used only where nothing can underflow or overflow.
constexpr double shortErrorScale = 0x1p-19;
constexpr double smallestShortRadius = 1e-12;
constexpr double largestShortValue = 1e15;

double cellSizeOf(const Network& network, double radius)
{
    const double volume = network.lengthX * network.lengthY * network.lengthZ;
    const double smallest = std::cbrt(volume / (maxCellsPerPore * std::max(network.numPores, 1)));
    return std::max(radius / cellsPerRadius, smallest);
}

bool inGrid(const Pore& pore)
{
    return pore.freeConnections >= 1 && std::isfinite(pore.x) && std::isfinite(pore.y) && std::isfinite(pore.z);
}

// The float at or above `value`.
float floatAtOrAbove(double value)
{
    auto rounded = static_cast<float>(value);
    if (static_cast<double>(rounded) < value) {
        rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
    }
    return rounded;
}

} // namespace

PartnerGrid::PartnerGrid(const Network& network, double radius, const std::vector<int>& poreClass)
    : cells(network.lengthX, network.lengthY, network.lengthZ, cellSizeOf(network, radius), maxCellsPerAxis),
      searchRadius(radius)
{
    fill(network, poreClass);
    boundShortError(network);
}

void PartnerGrid::fill(const Network& network, const std::vector<int>& poreClass)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    std::vector<std::size_t> cellOfPore(poreCount, 0);
    cellStart.assign(cells.cellCount() + 1, 0);
    for (std::size_t k = 0; k < poreCount; ++k) {
        if (inGrid(network.pores[k])) {
            cellOfPore[k] = cells.cellOf(network.pores[k]);
            ++cellStart[cellOfPore[k] + 1];
        }
    }
    std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
    cellEnd.assign(cellStart.begin() + 1, cellStart.end());
    near.resize(cellStart.back());
    state.resize(cellStart.back());
    std::vector<std::uint32_t> filled(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t k = 0; k < poreCount; ++k) {
        const Pore& pore = network.pores[k];
        if (!inGrid(pore)) {
            continue;
        }
        const std::uint32_t at = filled[cellOfPore[k]]++;
        near[at] = {static_cast<float>(pore.x), static_cast<float>(pore.y), static_cast<float>(pore.z),
                    static_cast<float>(pore.radius)};
        state[at] = {pore.freeConnections, poreClass.empty() ? 0 : poreClass[k], static_cast<std::int32_t>(k)};
    }
}

void PartnerGrid::boundShortError(const Network& network)
{
    double largest = 0.0;
    bool fits = std::isfinite(searchRadius) && searchRadius >= smallestShortRadius && searchRadius <= largestShortValue;
    for (std::size_t at = 0; at < state.size() && fits; ++at) {
        const Pore& pore = network.pores[positionAt(at)];
        largest = std::max({largest, std::fabs(pore.x), std::fabs(pore.y), std::fabs(pore.z)});
        fits = std::fabs(pore.radius) <= largestShortValue;
    }
    shortCopies = fits && largest <= largestShortValue;
    if (!shortCopies) {
        screen = std::numeric_limits<float>::infinity();
        return;
    }
    error = shortErrorScale * (largest + searchRadius);
    const double reach = searchRadius + 2.0 * error;
    screen = floatAtOrAbove(reach * reach * (1.0 + 0x1p-20));
}

// Without a branch on whether an entry is within reach: that follows no
// pattern a branch predictor could learn.
std::size_t PartnerGrid::listReached(const Pore& pore, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rows,
                                     std::uint32_t* reached, float* squares) const
{
    const auto px = static_cast<float>(pore.x);
    const auto py = static_cast<float>(pore.y);
    const auto pz = static_cast<float>(pore.z);
    std::size_t count = 0;
    for (const auto& [begin, end] : rows) {
        for (std::uint32_t at = begin; at < end; ++at) {
            const ShortEntry& entry = near[at];
            const float dx = entry.x - px;
            const float dy = entry.y - py;
            const float dz = entry.z - pz;
            const float squared = shortCopies ? (dz * dz + dx * dx) + dy * dy : 0.0F;
            reached[count] = at;
            squares[count] = squared;
            count += squared <= screen ? std::size_t{1} : std::size_t{0};
        }
    }
    return count;
}

std::size_t PartnerGrid::dropFullIn(std::size_t first, std::size_t end)
{
    const auto perColumn = static_cast<std::size_t>(cells.countAlong(2));
    std::size_t left = 0;
    for (std::size_t column = first; column < end; ++column) {
        std::uint32_t kept = cellStart[column * perColumn];
        for (std::size_t cell = column * perColumn; cell < (column + 1) * perColumn; ++cell) {
            const std::uint32_t begin = cellStart[cell];
            const std::uint32_t stop = cellEnd[cell];
            cellStart[cell] = kept;
            for (std::uint32_t at = begin; at < stop; ++at) {
                if (state[at].freeConnections >= 1) {
                    near[kept] = near[at];
                    state[kept] = state[at];
                    ++kept;
                }
            }
            cellEnd[cell] = kept;
        }
        left += kept - cellStart[column * perColumn];
    }
    return left;
}

} // namespace eqnet

#include "network/PartnerGrid.h"

#include "base/LargeArrays.h"
#include "base/Parallel.h"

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
constexpr std::size_t poresPerChunk = 1 << 16;
constexpr std::size_t cellsPerChunk = 1 << 18;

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

PartnerGrid::PartnerGrid(const Network& network, double radius, const std::vector<int>& poreClass, int threads)
    : cells(network.lengthX, network.lengthY, network.lengthZ, cellSizeOf(network, radius), maxCellsPerAxis),
      searchRadius(radius)
{
    fill(network, poreClass, threads);
    boundShortError(network, threads);
}

// The cells are cut into stretches, one for each thread, and each stretch
// reads all pores in order and keeps those of its cells: so every cell lists
// its pores in pore order, whatever the threads.
void PartnerGrid::fill(const Network& network, const std::vector<int>& poreClass, int threads)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::size_t cellCount = cells.cellCount();
    std::vector<std::size_t> cellOfPore(poreCount);
    parallelFor(poreCount, poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            cellOfPore[k] = inGrid(network.pores[k]) ? cells.cellOf(network.pores[k]) : cellCount;
        }
    });
    const std::size_t stretches
        = std::max(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), cellCount), std::size_t{1});
    const std::size_t cellsPerStretch = (cellCount + stretches - 1) / stretches;
    std::vector<std::uint32_t> cellStart(cellCount + 1, 0);
    const auto eachStretch = [&](auto body) {
        parallelFor(stretches, 1, threads, [&](std::size_t, std::size_t stretch, std::size_t) {
            const std::size_t low = stretch * cellsPerStretch;
            const std::size_t high = std::min(low + cellsPerStretch, cellCount);
            for (std::size_t k = 0; k < poreCount; ++k) {
                if (cellOfPore[k] >= low && cellOfPore[k] < high) {
                    body(k);
                }
            }
        });
    };
    eachStretch([&](std::size_t k) { ++cellStart[cellOfPore[k] + 1]; });
    std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
    // The tables' pages are given on the threads, and the bounds set there.
    reserveLargeOnThreads(ranges, cellCount, threads);
    ranges.resize(cellCount);
    parallelFor(cellCount, cellsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t cell = begin; cell < end; ++cell) {
            ranges[cell] = {cellStart[cell], cellStart[cell + 1]};
        }
    });
    reserveLargeOnThreads(entries, cellStart.back(), threads);
    entries.resize(cellStart.back());
    std::vector<std::uint32_t> filled(cellStart.begin(), cellStart.end() - 1);
    eachStretch([&](std::size_t k) {
        const Pore& pore = network.pores[k];
        const std::uint32_t at = filled[cellOfPore[k]]++;
        entries[at].copy = {static_cast<float>(pore.x), static_cast<float>(pore.y), static_cast<float>(pore.z),
                            static_cast<float>(pore.radius)};
        entries[at].state = stateOf(k, poreClass.empty() ? 0 : poreClass[k], pore.freeConnections);
    });
}

// The largest coordinate of the pores in the grid, and whether all their
// radii are in range, read in pore order (a largest value and an "all" do not
// depend on the order), in chunks on up to `threads` threads.
void PartnerGrid::boundShortError(const Network& network, int threads)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    std::vector<double> largestOf((poreCount + poresPerChunk - 1) / poresPerChunk, 0.0);
    std::vector<std::uint8_t> fitsOf(largestOf.size(), 1);
    parallelFor(poreCount, poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        double largest = 0.0;
        bool fits = true;
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = network.pores[k];
            if (inGrid(pore)) {
                largest = std::max({largest, std::fabs(pore.x), std::fabs(pore.y), std::fabs(pore.z)});
                fits = fits && std::fabs(pore.radius) <= largestShortValue;
            }
        }
        largestOf[begin / poresPerChunk] = largest;
        fitsOf[begin / poresPerChunk] = fits ? 1 : 0;
    });
    double largest = 0.0;
    bool fits = std::isfinite(searchRadius) && searchRadius >= smallestShortRadius && searchRadius <= largestShortValue;
    for (std::size_t chunk = 0; chunk < largestOf.size(); ++chunk) {
        largest = std::max(largest, largestOf[chunk]);
        fits = fits && fitsOf[chunk] != 0;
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
            const ShortEntry& entry = entries[at].copy;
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
        std::uint32_t kept = ranges[column * perColumn].begin;
        for (std::size_t cell = column * perColumn; cell < (column + 1) * perColumn; ++cell) {
            const std::uint32_t begin = ranges[cell].begin;
            const std::uint32_t stop = ranges[cell].end;
            ranges[cell].begin = kept;
            for (std::uint32_t at = begin; at < stop; ++at) {
                if (entries[at].state > belowFree) {
                    entries[kept] = entries[at];
                    ++kept;
                }
            }
            ranges[cell].end = kept;
        }
        left += kept - ranges[column * perColumn].begin;
    }
    return left;
}

} // namespace eqnet

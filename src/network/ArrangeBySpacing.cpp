#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "network/BoxCells.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// Cells of the grid are one mean pore spacing wide; the neighbours counted
// are looked for within two cells on every side, where a box of spread
// pores holds about thirty.
constexpr int reachInCells = 2;
constexpr double maxCellsPerAxis = 1 << 10;

struct CentreGrid {
    BoxCells box;
    std::vector<std::vector<std::uint32_t>> cells;
};

CentreGrid gridOf(const Network& network, std::size_t count, double spacing)
{
    CentreGrid grid{BoxCells(network.lengthX, network.lengthY, network.lengthZ, spacing, maxCellsPerAxis), {}};
    grid.cells.resize(grid.box.cellCount());
    for (std::size_t k = 0; k < count; ++k) {
        grid.cells[grid.box.cellOf(network.pores[k])].push_back(static_cast<std::uint32_t>(k));
    }
    return grid;
}

// Distance from pore k's centre to its m-th nearest other centre within
// the grid's reach (the farthest found when fewer are there; the reach
// when none is).
double crowding(const Network& network, const CentreGrid& grid, std::size_t k, std::size_t m,
                std::vector<double>& distances)
{
    const Pore& pore = network.pores[k];
    const BoxCells& box = grid.box;
    const int ci = box.along(pore.x, 0);
    const int cj = box.along(pore.y, 1);
    const int ck = box.along(pore.z, 2);
    distances.clear();
    for (int i = std::max(ci - reachInCells, 0); i <= std::min(ci + reachInCells, box.countAlong(0) - 1); ++i) {
        for (int j = std::max(cj - reachInCells, 0); j <= std::min(cj + reachInCells, box.countAlong(1) - 1); ++j) {
            for (int l = std::max(ck - reachInCells, 0); l <= std::min(ck + reachInCells, box.countAlong(2) - 1); ++l) {
                for (const std::uint32_t other : grid.cells[box.index(i, j, l)]) {
                    if (other == k) {
                        continue;
                    }
                    const Pore& b = network.pores[other];
                    const double dx = b.x - pore.x;
                    const double dy = b.y - pore.y;
                    const double dz = b.z - pore.z;
                    distances.push_back(std::sqrt((dz * dz + dx * dx) + dy * dy));
                }
            }
        }
    }
    if (distances.empty()) {
        return reachInCells * box.cellSize();
    }
    const std::size_t at = std::min(m, distances.size()) - 1;
    std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(at), distances.end());
    return distances[at];
}

} // namespace

// The pores keep the places the placement drew, but which pore stands where
// follows the room around each place: the place whose m-th nearest place
// (m the mean coordination number of the pores, at least 1) is nearest gets
// the smallest pore, and so on up, ties by pore id and place. In an
// extracted network the large pores are the ones with room around them, and
// their throats the long ones; a pore's size then sets how far its
// neighbours are.
void NetworkGenerator::arrangeSizesBySpacing()
{
    const auto count = static_cast<std::size_t>(std::max(numPores, 0));
    if (count < 2) {
        return;
    }
    double coordinationSum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        coordinationSum += std::max(pores[k].coordinationNumber, 0);
    }
    const auto m = static_cast<std::size_t>(std::max(1.0, std::round(coordinationSum / static_cast<double>(count))));
    const double spacing = std::cbrt(lengthX * lengthY * lengthZ / static_cast<double>(count));
    const CentreGrid grid = gridOf(*this, count, spacing);
    std::vector<double> room(count);
    std::vector<double> scratch;
    for (std::size_t k = 0; k < count; ++k) {
        room[k] = crowding(*this, grid, k, m, scratch);
    }
    std::vector<std::uint32_t> places(count);
    std::iota(places.begin(), places.end(), 0u);
    std::stable_sort(places.begin(), places.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return detail::keyLess(room[a], room[b]); });
    std::vector<std::uint32_t> bySize(count);
    std::iota(bySize.begin(), bySize.end(), 0u);
    std::stable_sort(bySize.begin(), bySize.end(), [&](std::uint32_t a, std::uint32_t b) {
        return detail::keyLess(pores[a].radius, pores[b].radius);
    });
    std::vector<double> x(count);
    std::vector<double> y(count);
    std::vector<double> z(count);
    for (std::size_t k = 0; k < count; ++k) {
        const Pore& place = pores[places[k]];
        x[bySize[k]] = place.x;
        y[bySize[k]] = place.y;
        z[bySize[k]] = place.z;
    }
    for (std::size_t k = 0; k < count; ++k) {
        pores[k].x = x[k];
        pores[k].y = y[k];
        pores[k].z = z[k];
    }
}

} // namespace eqnet

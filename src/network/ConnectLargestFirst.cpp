#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "network/ExperimentKnobs.h"
#include "network/Network.h"

namespace eqnet {

namespace {

// The pores that still wait for their turn and have a free connection, in
// cubic cells of a grid over the box: a pore leaves its cell when its turn
// comes or when it is full.
class WaitingPores {
public:
    WaitingPores(const Network& network, double cellSize) : pores(network.pores)
    {
        const double lengths[3] = {network.lengthX, network.lengthY, network.lengthZ};
        // At most about four cells per pore: a radius far below the pore
        // spacing needs no finer grid.
        const double volume = lengths[0] * lengths[1] * lengths[2];
        const double floorSize = std::cbrt(volume / (4.0 * std::max(network.numPores, 1)));
        size = std::max(cellSize, floorSize);
        if (!(size > 0.0) || !std::isfinite(size)) {
            size = 1.0;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double along = std::ceil(lengths[axis] / size);
            counts[axis] = std::clamp(static_cast<int>(std::isfinite(along) ? along : 1.0), 1, 1 << 20);
        }
        cells.resize(static_cast<std::size_t>(counts[0]) * static_cast<std::size_t>(counts[1])
                     * static_cast<std::size_t>(counts[2]));
        slot.assign(static_cast<std::size_t>(std::max(network.numPores, 0)), -1);
        cellOf.assign(slot.size(), 0);
        for (std::size_t k = 0; k < slot.size(); ++k) {
            const Pore& pore = pores[k];
            if (pore.freeConnections < 1 || !std::isfinite(pore.x) || !std::isfinite(pore.y) || !std::isfinite(pore.z)) {
                continue;
            }
            const std::size_t cell = cellIndex(cellCoordinate(pore.x, 0), cellCoordinate(pore.y, 1),
                                               cellCoordinate(pore.z, 2));
            cellOf[k] = cell;
            slot[k] = static_cast<std::int32_t>(cells[cell].size());
            cells[cell].push_back(static_cast<std::int32_t>(k));
        }
    }

    void remove(std::size_t position)
    {
        if (slot[position] < 0) {
            return;
        }
        std::vector<std::int32_t>& cell = cells[cellOf[position]];
        const auto at = static_cast<std::size_t>(slot[position]);
        cell[at] = cell.back();
        slot[static_cast<std::size_t>(cell[at])] = static_cast<std::int32_t>(at);
        cell.pop_back();
        slot[position] = -1;
    }

    // The waiting pores within `radius` of `pore`, as candidates sorted by
    // distance, then id.
    void within(const Pore& pore, double radius, std::vector<NeighbourCandidate>& result) const
    {
        result.clear();
        if (!std::isfinite(pore.x) || !std::isfinite(pore.y) || !std::isfinite(pore.z)) {
            return;
        }
        const double centre[3] = {pore.x, pore.y, pore.z};
        int low[3];
        int high[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = cellCoordinate(centre[axis] - radius, axis);
            high[axis] = cellCoordinate(centre[axis] + radius, axis);
        }
        for (int i = low[0]; i <= high[0]; ++i) {
            for (int j = low[1]; j <= high[1]; ++j) {
                for (int k = low[2]; k <= high[2]; ++k) {
                    for (const std::int32_t other : cells[cellIndex(i, j, k)]) {
                        const Pore& candidate = pores[static_cast<std::size_t>(other)];
                        const double dx = candidate.x - pore.x;
                        const double dy = candidate.y - pore.y;
                        const double dz = candidate.z - pore.z;
                        const double distance = std::sqrt((dz * dz + dx * dx) + dy * dy);
                        if (distance <= radius) {
                            result.push_back({distance, candidate.id});
                        }
                    }
                }
            }
        }
        std::sort(result.begin(), result.end());
    }

private:
    int cellCoordinate(double value, int axis) const
    {
        const double cell = std::floor(value / size);
        if (!(cell >= 0.0)) {
            return 0;
        }
        return cell >= counts[axis] ? counts[axis] - 1 : static_cast<int>(cell);
    }
    std::size_t cellIndex(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(counts[1]) + static_cast<std::size_t>(j))
                   * static_cast<std::size_t>(counts[2])
               + static_cast<std::size_t>(k);
    }

    const std::vector<Pore>& pores;
    double size = 1.0;
    int counts[3] = {1, 1, 1};
    std::vector<std::vector<std::int32_t>> cells;
    std::vector<std::int32_t> slot;  // place in its cell, -1 when not waiting
    std::vector<std::size_t> cellOf; // its cell
};

// Real pore positions by coordination number, largest first, equal ones in
// position order.
std::vector<int> turnsLargestFirst(const Network& network)
{
    std::vector<int> order(static_cast<std::size_t>(std::max(network.numPores, 0)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return network.pores[static_cast<std::size_t>(a)].coordinationNumber
               > network.pores[static_cast<std::size_t>(b)].coordinationNumber;
    });
    return order;
}

} // namespace

// The rule of makeInteriorThroats (nearest first, both pores free, spheres
// not overlapping), with the turns taken by coordination number: a pore that
// asks for many connections chooses among its neighbours before they are
// taken, and each pore is joined only to pores whose turn is still to come.
void Network::makeInteriorThroatsLargestFirst(PhaseObserver& observer)
{
    const double radius = connectionRadius();
    const double growth = knob("REACH_GROWTH", 0.0);
    double meanCoordination = 0.0;
    for (int i = 0; i < numPores; ++i) {
        meanCoordination += pores[static_cast<std::size_t>(i)].coordinationNumber;
    }
    meanCoordination /= std::max(numPores, 1);
    int nextThroatId = static_cast<int>(throats.size()) + 1;
    WaitingPores waiting(*this, radius);
    std::vector<NeighbourCandidate> candidates;
    const std::vector<int> order = turnsLargestFirst(*this);
    const PhaseProgress progress(observer, "connecting throats", order.size());
    for (std::size_t turn = 0; turn < order.size(); ++turn) {
        progress.at(turn);
        const auto position = static_cast<std::size_t>(order[turn]);
        Pore& pore = pores[position];
        waiting.remove(position);
        if (pore.freeConnections < 1) {
            continue;
        }
        double reach = radius;
        if (growth > 0.0 && pore.coordinationNumber > meanCoordination) {
            reach = radius * std::pow(pore.coordinationNumber / meanCoordination, growth);
        }
        waiting.within(pore, reach, candidates);
        for (const NeighbourCandidate& candidate : candidates) {
            if (pore.freeConnections < 1) {
                break;
            }
            Pore& neighbour = poreById(candidate.poreId);
            const double gap = (candidate.distance - pore.radius) - neighbour.radius;
            if (neighbour.freeConnections < 1 || !(gap >= 0.0)) {
                continue;
            }
            joinPores(pore, neighbour, nextThroatId++);
            if (neighbour.freeConnections < 1) {
                waiting.remove(static_cast<std::size_t>(candidate.poreId - 1));
            }
        }
    }
    progress.finished();
}

} // namespace eqnet

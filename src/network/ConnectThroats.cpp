#include <algorithm>
#include <cmath>
#include <string>

#include "network/Network.h"
#include "output/NumberFormat.h"

namespace eqnet {

void Network::connectThroats()
{
    const double searchRadius = lengthY * searchRadiusFraction;
    int nextThroatId = static_cast<int>(throats.size()) + 1;

    for (int i = 0; i < numPores; ++i) {
        Pore& pore = pores[static_cast<std::size_t>(i)];
        candidates.clear();
        for (int j = i + 1; j < numPores; ++j) {
            const Pore& other = pores[static_cast<std::size_t>(j)];
            const double dx = other.x - pore.x;
            const double dy = other.y - pore.y;
            const double dz = other.z - pore.z;
            const double distance = std::sqrt((dz * dz + dx * dx) + dy * dy);
            if (distance <= searchRadius) {
                candidates.push_back({distance, other.id});
            }
        }
        std::sort(candidates.begin(), candidates.end());

        for (const NeighbourCandidate& candidate : candidates) {
            if (pore.freeConnections < 1) {
                break; // nothing later in the list can be accepted
            }
            Pore& neighbour = poreById(candidate.poreId);
            const double gap = (candidate.distance - pore.radius) - neighbour.radius;
            if (neighbour.freeConnections < 1 || !(gap >= 0.0)) {
                continue;
            }
            Throat throat;
            throat.id = nextThroatId++;
            throat.pore1 = {pore.id, pore.length};
            throat.pore2 = {neighbour.id, neighbour.length};
            --neighbour.freeConnections;
            throat.sizeKey = (neighbour.sizeKey + pore.sizeKey) * 0.5;
            throatKeys.push_back(throat.sizeKey);
            pore.neighbourIds.push_back(neighbour.id);
            pore.throatIds.push_back(throat.id);
            neighbour.neighbourIds.push_back(pore.id);
            neighbour.throatIds.push_back(throat.id);
            throats.push_back(throat);
            --pore.freeConnections;
        }
    }
    candidates.clear();

    const auto madeThroats = static_cast<std::int64_t>(throats.size());
    say("");
    say("Total throat number connected =\t\t\t" + std::to_string(throats.size()));
    // Integer difference and product (64-bit, so they cannot overflow), then a
    // double division; 0 when no throat was expected at all.
    double unconnectedPercentage = 0.0;
    if (expectedThroats != 0) {
        unconnectedPercentage = static_cast<double>((expectedThroats - madeThroats) * 100)
                                / static_cast<double>(expectedThroats);
    }
    say("Percentage of unconnected throats =\t\t" + formatConsoleDouble(unconnectedPercentage));

    achievedCoordination.reserve(static_cast<std::size_t>(numPores));
    for (int i = 0; i < numPores; ++i) {
        const Pore& pore = pores[static_cast<std::size_t>(i)];
        achievedCoordination.push_back(wrappingSubtract(pore.coordinationNumber, pore.freeConnections));
    }
    std::sort(throatKeys.begin(), throatKeys.end(), keyLess);
}

} // namespace eqnet

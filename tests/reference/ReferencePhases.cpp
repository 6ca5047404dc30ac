/*
 * Builds interior throats and gives throats their rows by exhaustive scans, working directly on
 * the generator's pores, links and keys. Connection comes before assignment, which reads the
 * finished link list and uses up the sorted keys as it goes. Results depend on visiting order,
 * because earlier joins and cleared keys change what later ones find.
 */
#include "ReferencePhases.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "network/NearestCandidates.h"

namespace eqnet::reference {

void makeInteriorThroats(NetworkGenerator& network)
{
    const double searchRadius = network.lengthY * searchRadiusFraction;
    std::vector<NeighbourCandidate> candidates;

    for (int i = 0; i < network.numPores; ++i) {
        Pore& pore = network.pores[static_cast<std::size_t>(i)];
        candidates.clear();
        // Starting at i + 1 considers each pair once, from the pore that comes first in the list.
        for (int j = i + 1; j < network.numPores; ++j) {
            const Pore& other = network.pores[static_cast<std::size_t>(j)];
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
            Pore& neighbour = network.poreById(candidate.poreId);
            const double gap = (candidate.distance - pore.radius) - neighbour.radius;
            // Free connections are read again for each candidate, since earlier joins may have
            // used them up. The negated comparison also rejects a gap that is not a number.
            if (pore.freeConnections < 1 || neighbour.freeConnections < 1 || !(gap >= 0.0)) {
                continue;
            }
            network.joinPores(pore, neighbour);
        }
    }
}

void assignThroatProperties(NetworkGenerator& network)
{
    auto& sortedThroatSizeKeys = network.sortedThroatSizeKeys;
    const auto& throatData = network.throatData;
    if (network.throatLinks.empty()) {
        return;
    }
    if (throatData.empty()) {
        throw RunError("throat table is empty");
    }
    // Clearing entries below breaks the sort order, so the binary search needs this untouched
    // copy.
    const std::vector<double> sortedKeys = sortedThroatSizeKeys;
    const std::size_t lastRow = throatData.size() - 1;

    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        ThroatLink& link = network.throatLinks[t];
        const double key = network.sizeKeysByThroat[t];
        std::size_t position = 0;
        while (position < sortedThroatSizeKeys.size() && !(sortedThroatSizeKeys[position] == key)) {
            ++position;
        }
        // The key's own entry was cleared by an earlier throat, so its place comes from the
        // original order.
        if (position == sortedThroatSizeKeys.size()) {
            position = static_cast<std::size_t>(
                std::lower_bound(sortedKeys.begin(), sortedKeys.end(), key, detail::keyLess) - sortedKeys.begin());
        }
        position = std::min(position, lastRow);

        const double radius1 = network.poreById(link.pore1).radius;
        const double radius2 = network.poreById(link.pore2).radius;
        auto fits
            = [&](std::size_t row) { return throatData[row].radius <= radius1 && throatData[row].radius <= radius2; };
        std::size_t used = position;
        if (!fits(used)) {
            ++network.throatsWalkedDown;
            used = 0;
            // Visits position - 1 down to 0. If nothing fits, row 0 is used even when too wide.
            for (std::size_t row = position; row-- > 0;) {
                if (fits(row)) {
                    used = row;
                    break;
                }
            }
        }
        if (used == 0) {
            ++network.throatsOnRowZero;
        }
        link.row = static_cast<int>(used);
        sortedThroatSizeKeys[used] = 0.0;
    }
}

} // namespace eqnet::reference

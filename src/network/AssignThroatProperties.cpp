#include <algorithm>
#include <string>

#include "network/Network.h"
#include "network/RunError.h"
#include "network/StatisticsInput.h"

namespace eqnet {

void Network::assignThroatProperties()
{
    if (throats.empty()) {
        return;
    }
    if (throatData.empty()) {
        throw RunError(std::string(throatStatisticsFileName) + ": the network has " + std::to_string(throats.size())
                       + " throats but the throat table has no rows (the desired number of throats in default.dat is "
                       + std::to_string(numThroatsDesired) + "); expected at least one row");
    }

    // The keys as sorted, before any position is cleared: a throat whose key
    // no position holds any more starts from the rank its key had there.
    const std::vector<double> sortedKeys = throatKeys;
    const std::size_t lastRow = throatData.size() - 1;

    for (Throat& throat : throats) {
        std::size_t position = 0;
        while (position < throatKeys.size() && !(throatKeys[position] == throat.sizeKey)) {
            ++position;
        }
        if (position == throatKeys.size()) {
            position = static_cast<std::size_t>(
                std::lower_bound(sortedKeys.begin(), sortedKeys.end(), throat.sizeKey, keyLess) - sortedKeys.begin());
        }
        position = std::min(position, lastRow);

        const double radius1 = poreById(throat.pore1.id).radius;
        const double radius2 = poreById(throat.pore2.id).radius;
        auto fits = [&](std::size_t row) {
            const double rowRadius = throatData[row].radius;
            return rowRadius <= radius1 && rowRadius <= radius2;
        };
        std::size_t used = position;
        if (!fits(used)) {
            ++throatsWalkedDown;
            used = 0;
            for (std::size_t row = position; row-- > 0;) {
                if (fits(row)) {
                    used = row;
                    break;
                }
            }
        }

        if (used == 0) {
            ++throatsOnRowZero;
        }
        const ThroatDataRow& row = throatData[used];
        throat.radius = row.radius;
        throat.shapeFactor = row.shapeFactor;
        throat.totalLength = row.totalLength;
        throat.length = row.length;
        throat.volume = row.volume;
        throat.clayVolume = clayVolumeOf(throat.volume);
        throatKeys[used] = 0.0;
    }
}

void Network::renumberReservoirEnds()
{
    for (Throat& throat : throats) {
        if (throat.pore1.id == inletReservoirId()) {
            throat.pore1.id = -1;
        }
        if (throat.pore2.id == outletReservoirId()) {
            throat.pore2.id = 0;
        }
    }
}

} // namespace eqnet

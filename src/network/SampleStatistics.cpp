#include "network/SampleStatistics.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/RunError.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

// Sum and number of the pore-side lengths of each pore, and of all pore ends.
struct SideLengths {
    std::vector<double> sum;
    std::vector<std::int64_t> count;
    double sumOfAll = 0.0;
    std::int64_t countOfAll = 0;
};

void addEnd(SideLengths& sides, const Network& network, const Throat& throat, const ThroatEnd& end)
{
    switch (endKind(network, end.id)) {
    case EndKind::pore: {
        const auto index = static_cast<std::size_t>(end.id - 1);
        sides.sum[index] += end.length;
        sides.count[index] += 1;
        sides.sumOfAll += end.length;
        sides.countOfAll += 1;
        return;
    }
    case EndKind::inlet:
    case EndKind::outlet:
        return;
    case EndKind::none:
        break;
    }
    throw RunError("throat " + std::to_string(throat.id) + ": end " + std::to_string(end.id)
                   + " is neither a pore (1 to " + std::to_string(network.numPores)
                   + ") nor a reservoir (-1 inlet, 0 outlet)");
}

SideLengths sideLengths(const Network& network, std::size_t poreCount)
{
    SideLengths sides;
    sides.sum.assign(poreCount, 0.0);
    sides.count.assign(poreCount, 0);
    for (const Throat& throat : network.allThroats()) {
        addEnd(sides, network, throat, throat.pore1);
        addEnd(sides, network, throat, throat.pore2);
    }
    return sides;
}

} // namespace

Statistics sampleStatistics(const Network& network)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const SideLengths sides = sideLengths(network, poreCount);
    const double fallbackLength =
        sides.countOfAll > 0 ? sides.sumOfAll / static_cast<double>(sides.countOfAll) : 0.0;

    Statistics statistics;
    statistics.lengthX = network.lengthX;
    statistics.lengthY = network.lengthY;
    statistics.lengthZ = network.lengthZ;
    statistics.pores.reserve(poreCount);
    for (std::size_t i = 0; i < poreCount; ++i) {
        const Pore& pore = network.pores[i];
        PoreDataRow row;
        row.coordinationNumber = pore.coordinationNumber;
        row.volume = pore.volume;
        row.radius = pore.radius;
        row.shapeFactor = pore.shapeFactor;
        row.length = sides.count[i] > 0 ? sides.sum[i] / static_cast<double>(sides.count[i]) : fallbackLength;
        statistics.pores.push_back(row);
    }
    statistics.throats.reserve(network.throatCount());
    for (const Throat& throat : network.allThroats()) {
        ThroatDataRow row;
        row.radius = throat.radius;
        row.shapeFactor = throat.shapeFactor;
        row.totalLength = throat.totalLength;
        row.length = throat.length;
        row.volume = throat.volume;
        statistics.throats.push_back(row);
    }
    return statistics;
}

} // namespace eqnet

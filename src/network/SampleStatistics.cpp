/*
 * Turns a finished network back into the tables of rows that describe it. A first pass over the
 * throats sums the pore-side lengths and throws on an end of no known kind. The pore rows then
 * take their mean lengths from those sums, and a second pass writes each throat's row and its
 * place. The second pass does not check ends again, so it has to come after the first.
 */
#include "network/SampleStatistics.h"

#include <algorithm>
#include <cmath>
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

// Adds one throat end to its pore's sums and to the overall sums. A reservoir end adds nothing.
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
        // Leaves the switch for the throw below, the only way to reach it from the listed kinds.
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
    // A throat with both ends at the same pore adds two lengths to that pore.
    for (const Throat& throat : network.allThroats()) {
        addEnd(sides, network, throat, throat.pore1);
        addEnd(sides, network, throat, throat.pore2);
    }
    return sides;
}

double centreDistance(const Pore& a, const Pore& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    // The order of the additions matters to the last bit, as floating-point sums depend on it;
    // reordering could change the stored distances.
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

// Where a throat sits: its two end pores' radii and centre distance, or for
// a boundary throat its pore first, the side, and the distance from the
// pore's centre to the reservoir's face (x = 0 for the inlet, x = lengthX
// for the outlet). Ends were checked by sideLengths.
ThroatEndRow placeOf(const Network& network, const Throat& throat)
{
    const EndKind kind1 = endKind(network, throat.pore1.id);
    const EndKind kind2 = endKind(network, throat.pore2.id);
    ThroatEndRow row;
    if (kind1 == EndKind::pore && kind2 == EndKind::pore) {
        const Pore& a = network.poreById(throat.pore1.id);
        const Pore& b = network.poreById(throat.pore2.id);
        // Side 0 marks an interior throat, whose two ends keep the throat's own order.
        row = {0, a.radius, b.radius, centreDistance(a, b), throat.pore1.length, throat.pore2.length};
        return row;
    }
    // The pore may be either end of the throat; from here on its values go into the first fields
    // of the row and the reservoir's into the second.
    const bool poreFirst = kind1 == EndKind::pore;
    const ThroatEnd& poreEnd = poreFirst ? throat.pore1 : throat.pore2;
    const ThroatEnd& reservoirEnd = poreFirst ? throat.pore2 : throat.pore1;
    const EndKind reservoir = poreFirst ? kind2 : kind1;
    row.side = reservoir == EndKind::inlet ? -1 : 1;
    row.sideLength1 = poreEnd.length;
    row.sideLength2 = reservoirEnd.length;
    // False for a throat between two reservoirs. Its radius and distance then keep the defaults of
    // the row, and its side is that of pore1.
    if (endKind(network, poreEnd.id) == EndKind::pore) {
        const Pore& pore = network.poreById(poreEnd.id);
        row.radius1 = pore.radius;
        // With lengthX 10, a pore at x = 3 is 3 from the inlet face and 7 from the outlet face.
        row.distance = row.side < 0 ? pore.x : network.lengthX - pore.x;
    }
    return row;
}

} // namespace

Statistics sampleStatistics(const Network& network)
{
    // A negative number of pores would become a huge size in the cast, so it is raised to 0 first.
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const SideLengths sides = sideLengths(network, poreCount);
    // Summed over pore ends rather than over pores, so a pore with many throats weighs more in
    // this mean.
    const double fallbackLength = sides.countOfAll > 0 ? sides.sumOfAll / static_cast<double>(sides.countOfAll) : 0.0;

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
        // Side lengths 2 and 4 give 3. The count is tested first, so a pore without throats never
        // divides by zero.
        row.length = sides.count[i] > 0 ? sides.sum[i] / static_cast<double>(sides.count[i]) : fallbackLength;
        statistics.pores.push_back(row);
    }
    statistics.throats.reserve(network.throatCount());
    statistics.throatEnds.reserve(network.throatCount());
    for (const Throat& throat : network.allThroats()) {
        ThroatDataRow row;
        row.radius = throat.radius;
        row.shapeFactor = throat.shapeFactor;
        row.totalLength = throat.totalLength;
        row.length = throat.length;
        row.volume = throat.volume;
        statistics.throats.push_back(row);
        // Pushed in step with the throat row, so that equal indices in both tables mean the same
        // throat.
        statistics.throatEnds.push_back(placeOf(network, throat));
    }
    return statistics;
}

} // namespace eqnet

#include <algorithm>
#include <utility>

#include "network/Network.h"

namespace eqnet {

void Network::readStatistics(std::vector<PoreDataRow> poreRows, std::vector<ThroatDataRow> throatRows)
{
    poreData = std::move(poreRows);
    throatData = std::move(throatRows);
    // Stable, so rows of equal radius keep their file order on every machine.
    std::stable_sort(throatData.begin(), throatData.end(),
                     [](const ThroatDataRow& a, const ThroatDataRow& b) { return a.radius < b.radius; });
}

} // namespace eqnet

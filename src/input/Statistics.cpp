/*
 * Works out two summary figures from the statistics rows, leaving the rows unchanged.
 */
#include "input/Statistics.h"

#include <cstdint>

namespace eqnet {

std::optional<double> meanCoordination(const Statistics& statistics)
{
    if (statistics.pores.empty()) {
        return std::nullopt;
    }
    // Summed in 64 bits, since many int values could overflow an int; 3, 4 and 6 give 13 / 3.
    std::int64_t sum = 0;
    for (const PoreDataRow& row : statistics.pores) {
        sum += row.coordinationNumber;
    }
    return static_cast<double>(sum) / static_cast<double>(statistics.pores.size());
}

double porosity(const Statistics& statistics)
{
    return (volumeOf(statistics.pores) + volumeOf(statistics.throats))
        / (statistics.lengthX * statistics.lengthY * statistics.lengthZ);
}

} // namespace eqnet

#pragma once

#include <optional>
#include <vector>

#include "input/StatisticsRows.h"

namespace eqnet {

// The input of a generating run as one value: the box of "default.dat" (in
// metres) and the rows of "PoreData.txt" and "throatData.txt". The pore and
// throat counts of "default.dat" are the numbers of rows.
struct Statistics {
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    std::vector<PoreDataRow> pores;
    std::vector<ThroatDataRow> throats;
    // The rows of "throatEnds.txt", one for each throat row, or none when
    // the statistics come without that file.
    std::vector<ThroatEndRow> throatEnds;
};

// True when every throat row has its row of "throatEnds.txt".
inline bool hasThroatEnds(const Statistics& statistics)
{
    return !statistics.throatEnds.empty() && statistics.throatEnds.size() == statistics.throats.size();
}

// Sum of the volumes of the rows, in row order.
template <typename Row>
double volumeOf(const std::vector<Row>& rows)
{
    double volume = 0.0;
    for (const Row& row : rows) {
        volume += row.volume;
    }
    return volume;
}

// Mean coordination number of the pore rows; none without rows.
std::optional<double> meanCoordination(const Statistics& statistics);

// Pore plus throat volume of all rows over the box volume (each sum in row
// order), as the run report gives the porosity of the statistics.
double porosity(const Statistics& statistics);

} // namespace eqnet

#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "input/ParameterFile.h"
#include "input/StatisticsRows.h"

namespace eqnet::python {

// What eqnet.Statistics holds: the box and the two tables of a run, and
// the throat places ("throatEnds.txt") when they come from a network or a
// folder that has them (empty otherwise). The counts of `parameters` are
// always the tables' row counts. `seed` is that of the draw that made the
// rows, if they were drawn.
struct StatisticsTables {
    RunParameters parameters;
    std::vector<PoreDataRow> pores;
    std::vector<ThroatDataRow> throats;
    std::vector<ThroatEndRow> throatEnds;
    std::optional<std::uint32_t> seed;
};

// eqnet.Statistics, eqnet.read_statistics and eqnet.statistics_from_network.
void bindStatistics(pybind11::module_& module);

} // namespace eqnet::python

#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "input/ParameterFile.h"
#include "input/StatisticsRows.h"

namespace eqnet::python {

// What eqnet.Statistics holds: the box and the two tables of a run. The
// counts of `parameters` are always the tables' row counts.
struct StatisticsTables {
    RunParameters parameters;
    std::vector<PoreDataRow> pores;
    std::vector<ThroatDataRow> throats;
};

// eqnet.Statistics and eqnet.read_statistics.
void bindStatistics(pybind11::module_& module);

} // namespace eqnet::python

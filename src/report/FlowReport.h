#pragma once

#include <string>
#include <vector>

#include "flow/Flow.h"

namespace eqnet {

// The flow figures as labelled lines: permeability in m² and mD, formation
// factor, porosity with and without clay, the flowing cluster against the
// pores and throats left out.
std::string formatFlowReport(const FlowResult& result);

// The same figures as one JSON object, numbers in their shortest round-trip
// form (null for the formation factor when nothing flows).
std::string formatFlowReportJson(const FlowResult& result);

// The figures of one or more axes as JSON: for one, its object as above;
// for several, one object with a member for each axis ("x", "y", "z"), in
// the order given.
std::string formatFlowReportsJson(const std::vector<FlowResult>& results);

// A JSON object as a member value `levels` levels deep: every line after the
// first indented by two spaces a level, without the final line end.
std::string nestedJson(const std::string& object, int levels);

} // namespace eqnet

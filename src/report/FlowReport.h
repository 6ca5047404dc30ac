#pragma once

#include <string>
#include <vector>

#include "flow/Flow.h"
#include "format/JsonWriter.h"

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

// The same as the next value of a JSON text being written.
void appendFlowJson(JsonWriter& json, const std::vector<FlowResult>& results);

} // namespace eqnet

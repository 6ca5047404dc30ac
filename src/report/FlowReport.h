#pragma once

#include <string>

#include "flow/Flow.h"

namespace eqnet {

// The flow figures as labelled lines: permeability in m² and mD, formation
// factor, porosity with and without clay, the flowing cluster against the
// pores and throats left out.
std::string formatFlowReport(const FlowResult& result);

// The same figures as one JSON object, numbers in their shortest round-trip
// form (null for the formation factor when nothing flows).
std::string formatFlowReportJson(const FlowResult& result);

} // namespace eqnet

#pragma once

#include <string>

#include "flow/Drainage.h"
#include "format/JsonWriter.h"

namespace eqnet {

// The curve as a console table (Sw, Pc in Pa, krw, kro, RI) after a line of
// the conditions, and the figures read off it.
std::string formatDrainageReport(const DrainageResult& result);

// The curve as tab-separated columns under one header line.
std::string formatDrainageTable(const DrainageResult& result);

// The invasion events in order: "pore" or "throat", its id and the
// capillary pressure at which it fills, tab-separated under a header line.
std::string formatDrainageEvents(const DrainageResult& result);

// Conditions, summary and curve as one JSON object, numbers in their
// shortest round-trip form (null where a figure is not reached).
std::string formatDrainageJson(const DrainageResult& result);
// The same as the next value of a JSON text being written.
void appendDrainageJson(JsonWriter& json, const DrainageResult& result);

// The capillary pressure and relative permeability curves as an SVG
// picture of two panels.
std::string formatDrainageSvg(const DrainageResult& result);

} // namespace eqnet

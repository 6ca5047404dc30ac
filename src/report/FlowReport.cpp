/*
 * Turns solved flow results into labelled text lines or into JSON. The JSON functions here all end
 * in appendAxisJson, so one axis has the same members whether it stands alone or sits under its
 * axis name. appendFlowJson writes a single value into a writer owned by its caller, which lets a
 * larger report place the figures after a key of its own. The figures themselves are taken from
 * the result as they are; the code adds labels, units and the wording for a network without flow.
 */
#include "report/FlowReport.h"

#include <cstdint>

#include "flow/FlowAxis.h"
#include "format/JsonWriter.h"
#include "format/NumberFormat.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

constexpr std::size_t labelWidth = 31; // "  " and the label, then the value

// Values start after 31 characters: "Absolute permeability" has 21, so it gets 8 spaces to fill
// the 29 left after the indent. A label of 29 or more still gets one space, but pushes its value
// out of the column.
void appendLine(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

// The singular is used for exactly 1, so 1 and 0 give "1 pore, 0 throats".
std::string countsText(std::int64_t pores, std::int64_t throats)
{
    return std::to_string(pores) + (pores == 1 ? " pore, " : " pores, ") + std::to_string(throats)
        + (throats == 1 ? " throat" : " throats");
}

// Adds a member, so the writer must stand inside an open object when this is called.
void appendSolve(JsonWriter& json, const char* key, const SolveFigures& solve)
{
    json.key(key).beginObject();
    json.key("inlet_flux").number(solve.inletFlux);
    json.key("outlet_flux").number(solve.outletFlux);
    json.key("iterations").integer(solve.iterations);
    json.key("relative_residual").number(solve.relativeResidual);
    json.end();
}

void appendCounts(JsonWriter& json, const char* key, std::int64_t pores, std::int64_t throats)
{
    json.key(key).beginObject();
    json.key("pores").integer(pores);
    json.key("throats").integer(throats);
    json.end();
}

void appendAxisJson(JsonWriter& json, const FlowResult& result)
{
    json.beginObject();
    if (result.options.axis != FlowAxis::x) {
        // Along x the figures are as they always were, without the key.
        json.key("axis").text(axisName(result.options.axis));
    }
    json.key("flows").boolean(result.flows);
    json.key("permeability_m2").number(result.permeability);
    json.key("permeability_mD").number(result.permeabilityMilliDarcy);
    json.key("formation_factor").number(result.formationFactor);
    json.key("porosity").number(result.porosity);
    json.key("porosity_without_clay").number(result.porosityWithoutClay);
    appendCounts(json, "flowing_cluster", result.flowingPores, result.flowingThroats);
    appendCounts(json, "left_out", result.leftOutPores, result.leftOutThroats);
    json.key("water_resistivity").number(result.options.waterResistivity);
    json.key("clay_resistivity").number(result.options.clayResistivity);
    appendSolve(json, "pressure_solve", result.pressure);
    appendSolve(json, "voltage_solve", result.voltage);
    json.end();
}

} // namespace

std::string formatFlowReport(const FlowResult& result)
{
    std::string out = std::string("Single-phase flow along ") + axisName(result.options.axis) + "\n";
    std::string permeability = formatConsoleDouble(result.permeability) + " m2 ("
        + formatConsoleDouble(result.permeabilityMilliDarcy) + " mD)";
    std::string formationFactor = formatConsoleDouble(result.formationFactor);
    // Without flow the permeability number stays and gets its reason appended, while the formation
    // factor is replaced as a whole, so the number held in the result is not printed.
    if (!result.flows) {
        permeability += ": no cluster joins the inlet to the outlet";
        formationFactor = "infinite: no current flows";
    }
    appendLine(out, "Absolute permeability", permeability);
    appendLine(out, "Formation factor", formationFactor);
    appendLine(out, "Porosity",
               formatConsoleDouble(result.porosity) + " (without clay "
                   + formatConsoleDouble(result.porosityWithoutClay) + ")");
    appendLine(out, "Flowing cluster", countsText(result.flowingPores, result.flowingThroats));
    appendLine(out, "Left out", countsText(result.leftOutPores, result.leftOutThroats));
    return out;
}

std::string formatFlowReportJson(const FlowResult& result)
{
    std::string out;
    JsonWriter json(out);
    appendAxisJson(json, result);
    return out;
}

// Each result should have a different axis when there are several, because the axis name becomes
// the member key.
void appendFlowJson(JsonWriter& json, const std::vector<FlowResult>& results)
{
    // A single result is written without an outer object. Results along x and z give {"x": {...},
    // "z": {...}}, with the axis repeated inside the z object, and an empty list gives an empty
    // object.
    if (results.size() == 1) {
        appendAxisJson(json, results.front());
        return;
    }
    json.beginObject();
    for (const FlowResult& result : results) {
        json.key(axisName(result.options.axis));
        appendAxisJson(json, result);
    }
    json.end();
}

std::string formatFlowReportsJson(const std::vector<FlowResult>& results)
{
    std::string out;
    JsonWriter json(out);
    appendFlowJson(json, results);
    return out;
}

} // namespace eqnet

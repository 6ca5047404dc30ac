#include "report/FlowReport.h"

#include <cstdint>

#include "flow/FlowAxis.h"
#include "format/NumberFormat.h"
#include "report/JsonFields.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

constexpr std::size_t labelWidth = 31; // "  " and the label, then the value

void appendLine(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

std::string countsText(std::int64_t pores, std::int64_t throats)
{
    return std::to_string(pores) + (pores == 1 ? " pore, " : " pores, ") + std::to_string(throats)
        + (throats == 1 ? " throat" : " throats");
}

void appendSolve(std::string& out, const char* key, const SolveFigures& solve, bool last)
{
    appendJsonKey(out, 2, key);
    out += "{\n";
    appendJsonDouble(out, 4, "inlet_flux", solve.inletFlux);
    appendJsonDouble(out, 4, "outlet_flux", solve.outletFlux);
    appendJsonInteger(out, 4, "iterations", solve.iterations);
    appendJsonDouble(out, 4, "relative_residual", solve.relativeResidual, true);
    out += last ? "  }\n" : "  },\n";
}

} // namespace

std::string formatFlowReport(const FlowResult& result)
{
    std::string out = std::string("Single-phase flow along ") + axisName(result.options.axis) + "\n";
    std::string permeability = formatConsoleDouble(result.permeability) + " m2 ("
        + formatConsoleDouble(result.permeabilityMilliDarcy) + " mD)";
    std::string formationFactor = formatConsoleDouble(result.formationFactor);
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
    std::string out = "{\n";
    if (result.options.axis != FlowAxis::x) {
        // Along x the figures are as they always were, without the key.
        out += std::string("  \"axis\": \"") + axisName(result.options.axis) + "\",\n";
    }
    appendJsonBool(out, 2, "flows", result.flows);
    appendJsonDouble(out, 2, "permeability_m2", result.permeability);
    appendJsonDouble(out, 2, "permeability_mD", result.permeabilityMilliDarcy);
    appendJsonDouble(out, 2, "formation_factor", result.formationFactor);
    appendJsonDouble(out, 2, "porosity", result.porosity);
    appendJsonDouble(out, 2, "porosity_without_clay", result.porosityWithoutClay);
    appendJsonKey(out, 2, "flowing_cluster");
    out += "{\n";
    appendJsonInteger(out, 4, "pores", result.flowingPores);
    appendJsonInteger(out, 4, "throats", result.flowingThroats, true);
    out += "  },\n";
    appendJsonKey(out, 2, "left_out");
    out += "{\n";
    appendJsonInteger(out, 4, "pores", result.leftOutPores);
    appendJsonInteger(out, 4, "throats", result.leftOutThroats, true);
    out += "  },\n";
    appendJsonDouble(out, 2, "water_resistivity", result.options.waterResistivity);
    appendJsonDouble(out, 2, "clay_resistivity", result.options.clayResistivity);
    appendSolve(out, "pressure_solve", result.pressure, false);
    appendSolve(out, "voltage_solve", result.voltage, true);
    out += "}\n";
    return out;
}

std::string nestedJson(const std::string& object, int levels)
{
    const std::string indent(static_cast<std::size_t>(2 * levels), ' ');
    std::string out;
    for (std::size_t k = 0; k + 1 < object.size(); ++k) {
        out += object[k];
        if (object[k] == '\n') {
            out += indent;
        }
    }
    return out;
}

std::string formatFlowReportsJson(const std::vector<FlowResult>& results)
{
    if (results.size() == 1) {
        return formatFlowReportJson(results.front());
    }
    std::string out = "{\n";
    for (std::size_t k = 0; k < results.size(); ++k) {
        appendJsonKey(out, 2, axisName(results[k].options.axis));
        out += nestedJson(formatFlowReportJson(results[k]), 1);
        out += k + 1 < results.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

} // namespace eqnet

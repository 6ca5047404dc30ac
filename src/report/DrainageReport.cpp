#include "report/DrainageReport.h"

#include <cstdio>
#include <numbers>

#include "format/NumberFormat.h"
#include "report/JsonFields.h"

namespace eqnet {

namespace {

std::string fixedColumn(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string optionalText(const std::optional<double>& value)
{
    return value ? formatConsoleDouble(*value) : std::string("not reached");
}

void appendOptional(std::string& out, int indent, const char* key, const std::optional<double>& value,
                    bool last = false)
{
    appendJsonKey(out, indent, key);
    if (value) {
        appendJsonNumber(out, *value);
    } else {
        out += "null";
    }
    out += last ? "\n" : ",\n";
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

} // namespace

std::string formatDrainageReport(const DrainageResult& result)
{
    const DrainageOptions& options = result.options;
    std::string out = "Primary drainage along x (contact angle " + formatConsoleDouble(degrees(options.contactAngle))
        + " deg, tension " + formatConsoleDouble(options.tension) + " N/m)\n";
    if (!result.flows) {
        return out + "  no cluster joins the inlet to the outlet: nothing drains\n";
    }
    out += "        Sw         Pc (Pa)        krw        kro          RI\n";
    for (const DrainagePoint& point : result.points) {
        out += fixedColumn("  %8.4f", point.waterSaturation) + fixedColumn("  %14.6g", point.capillaryPressure)
            + fixedColumn("  %9.4g", point.waterRelativePermeability)
            + fixedColumn("  %9.4g", point.oilRelativePermeability) + fixedColumn("  %10.5g", point.resistivityIndex)
            + "\n";
    }
    const DrainageSummary& summary = result.summary;
    out += "  Pc at Sw 0.8, 0.5, 0.3 (Pa)  " + optionalText(summary.pcAt08) + ", " + optionalText(summary.pcAt05) + ", "
        + optionalText(summary.pcAt03) + "\n";
    out += "  krw, kro at Sw 0.5           " + optionalText(summary.krwAt05) + ", " + optionalText(summary.kroAt05)
        + "\n";
    out += "  krw, kro at Sw 0.3           " + optionalText(summary.krwAt03) + ", " + optionalText(summary.kroAt03)
        + "\n";
    out += "  RI at Sw 0.5                 " + optionalText(summary.riAt05) + "\n";
    out += "  Sw where krw = kro           " + optionalText(summary.crossoverSaturation) + "\n";
    out += "  Elements filled, trapped     " + std::to_string(result.events.size()) + ", "
        + std::to_string(result.trappedElements) + "\n";
    return out;
}

std::string formatDrainageTable(const DrainageResult& result)
{
    std::string out = "Sw\tPc_Pa\tkrw\tkro\tRI\n";
    for (const DrainagePoint& point : result.points) {
        for (const double value : {point.waterSaturation, point.capillaryPressure, point.waterRelativePermeability,
                                   point.oilRelativePermeability}) {
            appendShortest(out, value);
            out += '\t';
        }
        appendShortest(out, point.resistivityIndex);
        out += '\n';
    }
    return out;
}

std::string formatDrainageEvents(const DrainageResult& result)
{
    std::string out = "element\tid\tPc_Pa\n";
    for (const InvasionEvent& event : result.events) {
        out += event.throat ? "throat\t" : "pore\t";
        appendInteger(out, event.id, 0);
        out += '\t';
        appendShortest(out, event.capillaryPressure);
        out += '\n';
    }
    return out;
}

std::string formatDrainageJson(const DrainageResult& result)
{
    const DrainageOptions& options = result.options;
    std::string out = "{\n";
    appendJsonBool(out, 2, "flows", result.flows);
    appendJsonDouble(out, 2, "contact_angle_deg", degrees(options.contactAngle));
    appendJsonDouble(out, 2, "tension_N_per_m", options.tension);
    appendJsonDouble(out, 2, "water_viscosity_Pa_s", options.waterViscosity);
    appendJsonDouble(out, 2, "oil_viscosity_Pa_s", options.oilViscosity);
    appendJsonDouble(out, 2, "water_resistivity", options.waterResistivity);
    appendJsonDouble(out, 2, "oil_resistivity", options.oilResistivity);
    appendJsonDouble(out, 2, "clay_resistivity", options.clayResistivity);
    appendJsonDouble(out, 2, "max_pc_Pa", options.maxCapillaryPressure);
    appendJsonDouble(out, 2, "sw_step", options.saturationStep);
    appendJsonDouble(out, 2, "permeability_m2", result.permeability);
    appendJsonDouble(out, 2, "formation_factor", result.formationFactor);
    appendJsonInteger(out, 2, "filled_elements", static_cast<std::int64_t>(result.events.size()));
    appendJsonInteger(out, 2, "trapped_elements", result.trappedElements);
    const DrainageSummary& summary = result.summary;
    appendJsonKey(out, 2, "summary");
    out += "{\n";
    appendOptional(out, 4, "pc_at_sw_0.8", summary.pcAt08);
    appendOptional(out, 4, "pc_at_sw_0.5", summary.pcAt05);
    appendOptional(out, 4, "pc_at_sw_0.3", summary.pcAt03);
    appendOptional(out, 4, "krw_at_sw_0.5", summary.krwAt05);
    appendOptional(out, 4, "kro_at_sw_0.5", summary.kroAt05);
    appendOptional(out, 4, "krw_at_sw_0.3", summary.krwAt03);
    appendOptional(out, 4, "kro_at_sw_0.3", summary.kroAt03);
    appendOptional(out, 4, "ri_at_sw_0.5", summary.riAt05);
    appendOptional(out, 4, "crossover_sw", summary.crossoverSaturation, true);
    out += "  },\n";
    appendJsonKey(out, 2, "curve");
    out += "[\n";
    for (std::size_t k = 0; k < result.points.size(); ++k) {
        const DrainagePoint& point = result.points[k];
        out += "    {\"sw\": ";
        appendJsonNumber(out, point.waterSaturation);
        out += ", \"pc_Pa\": ";
        appendJsonNumber(out, point.capillaryPressure);
        out += ", \"krw\": ";
        appendJsonNumber(out, point.waterRelativePermeability);
        out += ", \"kro\": ";
        appendJsonNumber(out, point.oilRelativePermeability);
        out += ", \"ri\": ";
        appendJsonNumber(out, point.resistivityIndex);
        out += k + 1 < result.points.size() ? "},\n" : "}\n";
    }
    out += "  ]\n}\n";
    return out;
}

} // namespace eqnet

/*
 * Renders one drainage result as a console report, two tab-separated tables or JSON. The console
 * report rounds its numbers to fixed columns, while the tables and the JSON write them in shortest
 * form for other programs to read. Nothing is computed here beyond turning the contact angle into
 * degrees and counting the events. The formatters only read the result and share no state, so they
 * can be called in any order.
 */
#include "report/DrainageReport.h"

#include <cstdio>
#include <numbers>

#include "format/JsonWriter.h"
#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

// `format` must hold exactly one conversion for a double. Text beyond 47 characters would be cut
// to fit the buffer; 0.5 with "  %8.4f" gives "    0.5000", ten characters.
std::string fixedColumn(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// An empty figure means that the curve never got to that saturation or crossing, so it is spelled
// out instead of printed as a number.
std::string optionalText(const std::optional<double>& value)
{
    return value ? formatConsoleDouble(*value) : std::string("not reached");
}

// The longest label below, the one for Pc, takes 2 + 27 = 29 columns, which leaves two before its
// value.
constexpr std::size_t labelWidth = 31; // "  " and the label, then the value

void appendSummaryLine(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

// The options hold the angle in radians; both the console report and the JSON show degrees, so pi
// / 6 appears as 30.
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
    // The conditions are still printed when nothing drains, but the table and summary are left
    // out. The other formatters do not test `flows` and write whatever points and events there
    // are.
    if (!result.flows) {
        return out + "  no cluster joins the inlet to the outlet: nothing drains\n";
    }
    // The heading is spaced by hand to match the formats below: columns of 10, 16, 11, 11 and 12
    // characters, each including its two leading blanks. Changing a width means changing both.
    out += "        Sw         Pc (Pa)        krw        kro          RI\n";
    for (const DrainagePoint& point : result.points) {
        out += fixedColumn("  %8.4f", point.waterSaturation) + fixedColumn("  %14.6g", point.capillaryPressure)
            + fixedColumn("  %9.4g", point.waterRelativePermeability)
            + fixedColumn("  %9.4g", point.oilRelativePermeability) + fixedColumn("  %10.5g", point.resistivityIndex)
            + "\n";
    }
    const DrainageSummary& summary = result.summary;
    appendSummaryLine(out, "Pc at Sw 0.8, 0.5, 0.3 (Pa)",
                      optionalText(summary.pcAt08) + ", " + optionalText(summary.pcAt05) + ", "
                          + optionalText(summary.pcAt03));
    appendSummaryLine(out, "krw, kro at Sw 0.5", optionalText(summary.krwAt05) + ", " + optionalText(summary.kroAt05));
    appendSummaryLine(out, "krw, kro at Sw 0.3", optionalText(summary.krwAt03) + ", " + optionalText(summary.kroAt03));
    appendSummaryLine(out, "RI at Sw 0.5", optionalText(summary.riAt05));
    appendSummaryLine(out, "Sw where krw = kro", optionalText(summary.crossoverSaturation));
    // Each event is one filled pore or throat, so the number of events is the number of filled
    // elements.
    appendSummaryLine(out, "Elements filled, trapped",
                      std::to_string(result.events.size()) + ", " + std::to_string(result.trappedElements));
    return out;
}

std::string formatDrainageTable(const DrainageResult& result)
{
    // The names must stay in the order of the values listed below. A result without points gives
    // the header line alone.
    std::string out = "Sw\tPc_Pa\tkrw\tkro\tRI\n";
    for (const DrainagePoint& point : result.points) {
        appendShortestValues(out,
                             {point.waterSaturation, point.capillaryPressure, point.waterRelativePermeability,
                              point.oilRelativePermeability, point.resistivityIndex},
                             '\t');
        out += '\n';
    }
    return out;
}

std::string formatDrainageEvents(const DrainageResult& result)
{
    std::string out = "element\tid\tPc_Pa\n";
    for (const InvasionEvent& event : result.events) {
        // Pores and throats share one list, so the first column tells which kind the id belongs
        // to.
        out += event.throat ? "throat\t" : "pore\t";
        appendInteger(out, event.id, 0);
        out += '\t';
        appendShortest(out, event.capillaryPressure);
        out += '\n';
    }
    return out;
}

namespace {

// Adds its keys straight to the object the caller has open and does not close it, unlike
// `appendSummary` and `appendCurve`, which open and end a nested value of their own.
void appendConditions(JsonWriter& json, const DrainageOptions& options)
{
    json.key("contact_angle_deg").number(degrees(options.contactAngle));
    json.key("tension_N_per_m").number(options.tension);
    json.key("water_viscosity_Pa_s").number(options.waterViscosity);
    json.key("oil_viscosity_Pa_s").number(options.oilViscosity);
    json.key("water_resistivity").number(options.waterResistivity);
    json.key("oil_resistivity").number(options.oilResistivity);
    json.key("clay_resistivity").number(options.clayResistivity);
    json.key("max_pc_Pa").number(options.maxCapillaryPressure);
    json.key("sw_step").number(options.saturationStep);
}

void appendSummary(JsonWriter& json, const DrainageSummary& summary)
{
    json.key("summary").beginObject();
    // The optional figures go to the writer as they are, without `optionalText`, so one that is
    // not reached becomes null and not a string.
    json.key("pc_at_sw_0.8").number(summary.pcAt08);
    json.key("pc_at_sw_0.5").number(summary.pcAt05);
    json.key("pc_at_sw_0.3").number(summary.pcAt03);
    json.key("krw_at_sw_0.5").number(summary.krwAt05);
    json.key("kro_at_sw_0.5").number(summary.kroAt05);
    json.key("krw_at_sw_0.3").number(summary.krwAt03);
    json.key("kro_at_sw_0.3").number(summary.kroAt03);
    json.key("ri_at_sw_0.5").number(summary.riAt05);
    json.key("crossover_sw").number(summary.crossoverSaturation);
    json.end();
}

void appendCurve(JsonWriter& json, const std::vector<DrainagePoint>& points)
{
    json.key("curve").beginArray();
    for (const DrainagePoint& point : points) {
        // One line per point keeps a long curve readable; the `end` inside the loop closes the
        // point and the one after it closes the array.
        json.beginObject(JsonWriter::Layout::oneLine);
        json.key("sw").number(point.waterSaturation);
        json.key("pc_Pa").number(point.capillaryPressure);
        json.key("krw").number(point.waterRelativePermeability);
        json.key("kro").number(point.oilRelativePermeability);
        json.key("ri").number(point.resistivityIndex);
        json.end();
    }
    json.end();
}

} // namespace

void appendDrainageJson(JsonWriter& json, const DrainageResult& result)
{
    // Opens and ends its own object, so it serves equally as a whole text or as the value after a
    // key in a larger one.
    json.beginObject();
    json.key("flows").boolean(result.flows);
    appendConditions(json, result.options);
    json.key("permeability_m2").number(result.permeability);
    json.key("formation_factor").number(result.formationFactor);
    json.key("filled_elements").integer(static_cast<std::int64_t>(result.events.size()));
    json.key("trapped_elements").integer(result.trappedElements);
    appendSummary(json, result.summary);
    appendCurve(json, result.points);
    json.end();
}

std::string formatDrainageJson(const DrainageResult& result)
{
    // The writer puts its text into `out`, which is therefore declared first and outlives it.
    std::string out;
    JsonWriter json(out);
    appendDrainageJson(json, result);
    return out;
}

} // namespace eqnet

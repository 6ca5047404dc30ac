/*
 * Reduces a finished network and its clusters to the plain figures of a RunReport, then writes
 * those as readable text or as JSON. computeRunReport makes the pass over pores, throats and
 * clusters; it leaves hasStatistics, flows and drainage at their defaults, so a caller that wants
 * them otherwise sets them before formatting. The formatters read nothing but the report and don't
 * change it, so both outputs show the same run. writeRunReportJson hands the JSON text to the
 * caller's FileSink and turns a failed open or close into a FileError.
 */
#include "report/RunReport.h"

#include <algorithm>
#include <map>

#include "base/RunError.h"
#include "format/JsonWriter.h"
#include "format/NumberFormat.h"
#include "input/Statistics.h"
#include "report/DrainageReport.h"
#include "report/FlowReport.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

// An empty whole gives a share of 0 instead of a division by zero.
double shareOf(std::int64_t part, std::int64_t whole)
{
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::string percent(double share)
{
    return formatConsoleDouble(share * 100.0) + "%";
}

constexpr std::size_t labelWidth = 31; // "  " and the label, then the value
// The heading "  Coordination number" is exactly 21 characters long and fills this column, so a
// longer heading needs a larger width.
constexpr int numberWidth = 21; // the coordination number column
constexpr int countWidth = 10; // the asked and achieved columns

void appendFigure(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

// The total comes first, then its two parts. All three are plain doubles, so the compiler cannot
// catch a swapped order.
std::string porosityText(double total, double pores, double throats)
{
    return formatConsoleDouble(total) + " (pores " + formatConsoleDouble(pores) + ", throats "
        + formatConsoleDouble(throats) + ")";
}

// Says "none" instead of 0, because a mean of 0 is a real result: pores that have no throats.
std::string meanText(const std::optional<double>& mean)
{
    return mean ? formatConsoleDouble(*mean) : std::string("none");
}

// Slab pores, the coordination table (asked and achieved, by number) and
// the mean coordination numbers; returns the pores' volume.
double addPoreFigures(RunReport& report, const Network& network, std::size_t poreCount)
{
    double poreVolume = 0.0;
    std::int64_t askedSum = 0;
    std::int64_t achievedSum = 0;
    // The map keeps the numbers ascending, which the report's table relies on, and creates a row
    // with zero counts the first time a number is touched.
    std::map<int, CoordinationRow> byNumber;
    for (std::size_t i = 0; i < poreCount; ++i) {
        const Pore& pore = network.pores[i];
        // The two flags are counted separately, so a pore that carries both adds to the inlet and
        // to the outlet count.
        report.inletPores += pore.isInlet != 0 ? 1 : 0;
        report.outletPores += pore.isOutlet != 0 ? 1 : 0;
        poreVolume += pore.volume;
        // The network must hold at least poreCount entries in achievedCoordination as well as in
        // pores, since both are read with the same index.
        const int achieved = network.achievedCoordination[i];
        askedSum += pore.coordinationNumber;
        achievedSum += achieved;
        // One pore can touch two rows: asked for 5 and achieved 3, it adds one to "asked" in row 5
        // and one to "achieved" in row 3. Each column therefore sums to the number of pores.
        byNumber[pore.coordinationNumber].asked += 1;
        byNumber[achieved].achieved += 1;
    }
    for (auto& [number, row] : byNumber) {
        // Until here the number exists just as the map's key, so it must be copied into the row
        // before the row is stored.
        row.number = number;
        report.coordination.push_back(row);
    }
    // Without pores both means stay empty, and no division by zero takes place.
    if (poreCount > 0) {
        report.meanAsked = static_cast<double>(askedSum) / static_cast<double>(poreCount);
        report.meanAchieved = static_cast<double>(achievedSum) / static_cast<double>(poreCount);
    }
    return poreVolume;
}

// Porosities of the network (its pore and throat volumes) and of every row
// of the two statistics tables.
void addPorosities(RunReport& report, const Network& network, double poreVolume)
{
    double throatVolume = 0.0;
    for (const Throat& throat : network.allThroats()) {
        throatVolume += throat.volume;
    }
    // These volumes are already summed in the network, so no table rows are walked here.
    const double rowPoreVolume = network.poreTableVolume;
    const double rowThroatVolume = network.throatTableVolume;
    // Each porosity below divides by this volume, so none of the three lengths may be 0. In a box
    // of 24, pores of 3 and throats of 1.8 give 0.125 and 0.075, together 0.2.
    report.boxVolume = network.lengthX * network.lengthY * network.lengthZ;
    report.networkPorePorosity = poreVolume / report.boxVolume;
    report.networkThroatPorosity = throatVolume / report.boxVolume;
    report.networkPorosity = (poreVolume + throatVolume) / report.boxVolume;
    report.statisticsPorePorosity = rowPoreVolume / report.boxVolume;
    report.statisticsThroatPorosity = rowThroatVolume / report.boxVolume;
    report.statisticsPorosity = (rowPoreVolume + rowThroatVolume) / report.boxVolume;
}

// Clusters, isolated pores, and the clusters that span inlet to outlet.
void addClusterFigures(RunReport& report, const Clusters& clusters)
{
    report.clusters = clusters.count();
    for (int k = 0; k < clusters.count(); ++k) {
        const auto index = static_cast<std::size_t>(k);
        // A lone pore that still has a throat is not isolated, though it is a cluster of one pore.
        // Isolated pores remain part of the cluster count.
        if (clusters.poreCount[index] == 1 && clusters.throatCount[index] == 0) {
            ++report.isolatedPores;
        }
        // Several clusters can span the network side by side; their pores and throats are added
        // together.
        if (clusters.spans(k)) {
            ++report.spanningClusters;
            report.spanningPores += clusters.poreCount[index];
            report.spanningThroats += clusters.throatCount[index];
        }
    }
    // Needs report.pores and report.throats, which computeRunReport sets before calling this
    // function. Were they still 0, both shares would come out as 0.
    report.spanningPoreShare = shareOf(report.spanningPores, report.pores);
    report.spanningThroatShare = shareOf(report.spanningThroats, report.throats);
}

} // namespace

RunReport computeRunReport(const Network& network, const Clusters& clusters)
{
    RunReport report;
    // A negative count is raised to 0 first, because the cast to an unsigned type would make it an
    // enormous loop bound.
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    report.pores = static_cast<std::int64_t>(poreCount);
    report.throats = static_cast<std::int64_t>(network.throatCount());
    const double poreVolume = addPoreFigures(report, network, poreCount);
    addPorosities(report, network, poreVolume);
    addClusterFigures(report, clusters);
    report.throatsWalkedDown = network.throatsWalkedDown;
    report.throatsOnRowZero = network.throatsOnRowZero;
    return report;
}

std::string formatRunReport(const RunReport& report)
{
    std::string out = "\nRun report\n";
    appendFigure(out, "Pores", std::to_string(report.pores));
    appendFigure(out, "Throats", std::to_string(report.throats));
    appendFigure(out, "Inlet pores", std::to_string(report.inletPores));
    appendFigure(out, "Outlet pores", std::to_string(report.outletPores));
    appendFigure(out, "Porosity of the network",
                 porosityText(report.networkPorosity, report.networkPorePorosity, report.networkThroatPorosity));
    if (report.hasStatistics) {
        appendFigure(
            out, "Porosity of the statistics",
            porosityText(report.statisticsPorosity, report.statisticsPorePorosity, report.statisticsThroatPorosity));
    }

    // The heading, the number rows and the row of means use the same three widths, which keeps the
    // columns in line. A new column needs a field in each of them.
    appendField(out, "  Coordination number", numberWidth);
    appendField(out, "asked", countWidth);
    appendField(out, "achieved", countWidth);
    out += '\n';
    for (const CoordinationRow& row : report.coordination) {
        appendInteger(out, row.number, numberWidth);
        appendInteger(out, row.asked, countWidth);
        appendInteger(out, row.achieved, countWidth);
        out += '\n';
    }
    appendField(out, "mean", numberWidth);
    appendField(out, meanText(report.meanAsked), countWidth);
    appendField(out, meanText(report.meanAchieved), countWidth);
    out += '\n';

    appendFigure(out, "Isolated pores", std::to_string(report.isolatedPores));
    std::string clusters = std::to_string(report.clusters);
    // The remark appears just when there are isolated pores, where the cluster count would
    // otherwise look too high.
    if (report.isolatedPores > 0) {
        clusters += " (each isolated pore counts as one)";
    }
    appendFigure(out, "Connected clusters", clusters);
    // The shares are fractions until percent scales them: 0.5 is shown as 50%. They cover the
    // spanning clusters taken together, not the largest one.
    if (report.connected()) {
        appendFigure(out, "Inlet to outlet",
                     "connected through " + std::to_string(report.spanningClusters)
                         + (report.spanningClusters == 1 ? " cluster" : " clusters") + " holding "
                         + percent(report.spanningPoreShare) + " of pores and " + percent(report.spanningThroatShare)
                         + " of throats");
    } else {
        appendFigure(out, "Inlet to outlet", "not connected: no cluster joins the inlet to the outlet reservoir");
    }
    appendFigure(out, "Rank matching",
                 std::to_string(report.throatsWalkedDown) + " of " + std::to_string(report.throats)
                     + " throats walked down to a narrower row, " + std::to_string(report.throatsOnRowZero)
                     + " ended on row 0");
    // Each solved axis adds a block of its own after a blank line; a run without a flow solve adds
    // nothing.
    for (const FlowResult& flow : report.flows) {
        out += '\n';
        out += formatFlowReport(flow);
    }
    return out;
}

namespace {

void appendPorosityJson(JsonWriter& json, const RunReport& report)
{
    json.key("porosity").beginObject();
    json.key("network").number(report.networkPorosity);
    json.key("network_pores").number(report.networkPorePorosity);
    json.key("network_throats").number(report.networkThroatPorosity);
    // The three statistics members are written whatever hasStatistics says, so the porosity object
    // has the same members for each report.
    json.key("statistics").number(report.statisticsPorosity);
    json.key("statistics_pores").number(report.statisticsPorePorosity);
    json.key("statistics_throats").number(report.statisticsThroatPorosity);
    json.end();
}

void appendCoordinationJson(JsonWriter& json, const RunReport& report)
{
    json.key("coordination").beginObject();
    json.key("mean_asked").number(report.meanAsked);
    json.key("mean_achieved").number(report.meanAchieved);
    json.key("table").beginArray();
    for (const CoordinationRow& row : report.coordination) {
        json.beginObject(JsonWriter::Layout::oneLine);
        json.key("number").integer(row.number);
        json.key("asked").integer(row.asked);
        json.key("achieved").integer(row.achieved);
        json.end();
    }
    // The first end closes the table array, the second the coordination object around it.
    json.end();
    json.end();
}

// The pores and throats in this object count just those in spanning clusters, unlike the members
// of the same names at the top level.
void appendSpanningJson(JsonWriter& json, const RunReport& report)
{
    json.key("spanning").beginObject();
    json.key("connected").boolean(report.connected());
    json.key("clusters").integer(report.spanningClusters);
    json.key("pores").integer(report.spanningPores);
    json.key("throats").integer(report.spanningThroats);
    json.key("pore_share").number(report.spanningPoreShare);
    json.key("throat_share").number(report.spanningThroatShare);
    json.end();
}

} // namespace

std::string formatRunReportJson(const RunReport& report)
{
    std::string out;
    JsonWriter json(out);
    json.beginObject();
    json.key("pores").integer(report.pores);
    json.key("throats").integer(report.throats);
    json.key("inlet_pores").integer(report.inletPores);
    json.key("outlet_pores").integer(report.outletPores);
    json.key("box_volume").number(report.boxVolume);
    appendPorosityJson(json, report);
    appendCoordinationJson(json, report);
    json.key("isolated_pores").integer(report.isolatedPores);
    json.key("clusters").integer(report.clusters);
    appendSpanningJson(json, report);
    json.key("rank_matching").beginObject();
    json.key("walked_down").integer(report.throatsWalkedDown);
    json.key("on_row_zero").integer(report.throatsOnRowZero);
    json.end();
    // The flow and drainage members are left out when there is nothing to report, so a reader must
    // test for them. The key is written here because appendFlowJson adds just the value: the bare
    // object for one axis, or one member for each of several.
    if (!report.flows.empty()) {
        appendFlowJson(json.key("flow"), report.flows);
    }
    if (report.drainage) {
        appendDrainageJson(json.key("drainage"), *report.drainage);
    }
    json.end();
    return out;
}

// Opens the target, fills the sink's text and closes it, in that order. The text is added after a
// successful open, so a failed open throws before any JSON is formatted.
void writeRunReportJson(FileSink& files, const RunReport& report, const std::filesystem::path& target)
{
    // The tidied path is for the error messages; the file is opened under the path as given.
    const std::string name = target.lexically_normal().string();
    if (!files.open(target)) {
        throw FileError("cannot write the JSON report \"" + name + "\" (" + files.lastError()
                        + "); expected a writable file path");
    }
    files.text() += formatRunReportJson(report);
    // Closing can fail even though opening succeeded, so its result is checked too and reported
    // with a message of its own.
    if (!files.close()) {
        throw FileError("writing the JSON report \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

} // namespace eqnet

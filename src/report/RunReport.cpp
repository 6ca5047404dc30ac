#include "report/RunReport.h"

#include <algorithm>
#include <map>

#include "base/RunError.h"
#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"
#include "input/Statistics.h"
#include "report/DrainageReport.h"
#include "report/FlowReport.h"
#include "report/JsonFields.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

double shareOf(std::int64_t part, std::int64_t whole)
{
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::string percent(double share)
{
    return formatConsoleDouble(share * 100.0) + "%";
}

constexpr std::size_t labelWidth = 31; // "  " and the label, then the value
constexpr int numberWidth = 21; // the coordination number column
constexpr int countWidth = 10; // the asked and achieved columns

void appendFigure(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

std::string porosityText(double total, double pores, double throats)
{
    return formatConsoleDouble(total) + " (pores " + formatConsoleDouble(pores) + ", throats "
        + formatConsoleDouble(throats) + ")";
}

std::string meanText(const std::optional<double>& mean)
{
    return mean ? formatConsoleDouble(*mean) : std::string("none");
}

void appendJsonMean(std::string& out, int indent, const char* key, const std::optional<double>& mean)
{
    appendJsonKey(out, indent, key);
    if (mean) {
        appendJsonNumber(out, *mean);
    } else {
        out += "null";
    }
    out += ",\n";
}

// Slab pores, the coordination table (asked and achieved, by number) and
// the mean coordination numbers; returns the pores' volume.
double addPoreFigures(RunReport& report, const Network& network, std::size_t poreCount)
{
    double poreVolume = 0.0;
    std::int64_t askedSum = 0;
    std::int64_t achievedSum = 0;
    std::map<int, CoordinationRow> byNumber;
    for (std::size_t i = 0; i < poreCount; ++i) {
        const Pore& pore = network.pores[i];
        report.inletPores += pore.isInlet != 0 ? 1 : 0;
        report.outletPores += pore.isOutlet != 0 ? 1 : 0;
        poreVolume += pore.volume;
        const int achieved = network.achievedCoordination[i];
        askedSum += pore.coordinationNumber;
        achievedSum += achieved;
        byNumber[pore.coordinationNumber].asked += 1;
        byNumber[achieved].achieved += 1;
    }
    for (auto& [number, row] : byNumber) {
        row.number = number;
        report.coordination.push_back(row);
    }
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
    const double rowPoreVolume = network.poreTableVolume;
    const double rowThroatVolume = network.throatTableVolume;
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
        if (clusters.poreCount[index] == 1 && clusters.throatCount[index] == 0) {
            ++report.isolatedPores;
        }
        if (clusters.spans(k)) {
            ++report.spanningClusters;
            report.spanningPores += clusters.poreCount[index];
            report.spanningThroats += clusters.throatCount[index];
        }
    }
    report.spanningPoreShare = shareOf(report.spanningPores, report.pores);
    report.spanningThroatShare = shareOf(report.spanningThroats, report.throats);
}

} // namespace

RunReport computeRunReport(const Network& network, const Clusters& clusters)
{
    RunReport report;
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
    if (report.isolatedPores > 0) {
        clusters += " (each isolated pore counts as one)";
    }
    appendFigure(out, "Connected clusters", clusters);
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
    for (const FlowResult& flow : report.flows) {
        out += '\n';
        out += formatFlowReport(flow);
    }
    return out;
}

std::string formatRunReportJson(const RunReport& report)
{
    std::string out = "{\n";
    appendJsonInteger(out, 2, "pores", report.pores);
    appendJsonInteger(out, 2, "throats", report.throats);
    appendJsonInteger(out, 2, "inlet_pores", report.inletPores);
    appendJsonInteger(out, 2, "outlet_pores", report.outletPores);
    appendJsonDouble(out, 2, "box_volume", report.boxVolume);

    out += "  \"porosity\": {\n";
    appendJsonDouble(out, 4, "network", report.networkPorosity);
    appendJsonDouble(out, 4, "network_pores", report.networkPorePorosity);
    appendJsonDouble(out, 4, "network_throats", report.networkThroatPorosity);
    appendJsonDouble(out, 4, "statistics", report.statisticsPorosity);
    appendJsonDouble(out, 4, "statistics_pores", report.statisticsPorePorosity);
    appendJsonDouble(out, 4, "statistics_throats", report.statisticsThroatPorosity, true);
    out += "  },\n";

    out += "  \"coordination\": {\n";
    appendJsonMean(out, 4, "mean_asked", report.meanAsked);
    appendJsonMean(out, 4, "mean_achieved", report.meanAchieved);
    out += "    \"table\": [";
    for (std::size_t k = 0; k < report.coordination.size(); ++k) {
        const CoordinationRow& row = report.coordination[k];
        out += k == 0 ? "\n" : ",\n";
        out += "      {\"number\": ";
        appendInteger(out, row.number, 0);
        out += ", \"asked\": ";
        appendInteger(out, row.asked, 0);
        out += ", \"achieved\": ";
        appendInteger(out, row.achieved, 0);
        out += "}";
    }
    out += report.coordination.empty() ? "]\n" : "\n    ]\n";
    out += "  },\n";

    appendJsonInteger(out, 2, "isolated_pores", report.isolatedPores);
    appendJsonInteger(out, 2, "clusters", report.clusters);

    out += "  \"spanning\": {\n";
    appendJsonKey(out, 4, "connected");
    out += report.connected() ? "true,\n" : "false,\n";
    appendJsonInteger(out, 4, "clusters", report.spanningClusters);
    appendJsonInteger(out, 4, "pores", report.spanningPores);
    appendJsonInteger(out, 4, "throats", report.spanningThroats);
    appendJsonDouble(out, 4, "pore_share", report.spanningPoreShare);
    appendJsonDouble(out, 4, "throat_share", report.spanningThroatShare, true);
    out += "  },\n";

    out += "  \"rank_matching\": {\n";
    appendJsonInteger(out, 4, "walked_down", report.throatsWalkedDown);
    appendJsonInteger(out, 4, "on_row_zero", report.throatsOnRowZero, true);
    out += "  }";
    // The flow and drainage figures as more members, each object indented
    // one level.
    auto appendMember = [&](const char* key, const std::string& object) {
        out += ",\n";
        appendJsonKey(out, 2, key);
        out += nestedJson(object, 1);
    };
    if (!report.flows.empty()) {
        appendMember("flow", formatFlowReportsJson(report.flows));
    }
    if (report.drainage) {
        appendMember("drainage", formatDrainageJson(*report.drainage));
    }
    out += "\n}\n";
    return out;
}

void writeRunReportJson(FileSink& files, const RunReport& report, const std::filesystem::path& target)
{
    const std::string name = target.lexically_normal().string();
    if (!files.open(target)) {
        throw FileError("cannot write the JSON report \"" + name + "\" (" + files.lastError()
                        + "); expected a writable file path");
    }
    files.text() += formatRunReportJson(report);
    if (!files.close()) {
        throw FileError("writing the JSON report \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

} // namespace eqnet

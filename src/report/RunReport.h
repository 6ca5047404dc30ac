#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "flow/Drainage.h"
#include "flow/Flow.h"
#include "format/FileSink.h"
#include "network/Connectivity.h"
#include "network/Network.h"

namespace eqnet {

// Pores asked for and achieved with one coordination number.
struct CoordinationRow {
    int number = 0;
    std::int64_t asked = 0;
    std::int64_t achieved = 0;
};

// The figures of the run report, computed once from the finished network.
struct RunReport {
    std::int64_t pores = 0;
    std::int64_t throats = 0;
    std::int64_t inletPores = 0;
    std::int64_t outletPores = 0;

    // Volumes over the box volume: of the generated pores and throats, and
    // of every row of the two statistics tables.
    double boxVolume = 0.0;
    double networkPorePorosity = 0.0;
    double networkThroatPorosity = 0.0;
    double networkPorosity = 0.0;
    double statisticsPorePorosity = 0.0;
    double statisticsThroatPorosity = 0.0;
    double statisticsPorosity = 0.0;
    // False for a network read from files: it has no statistics tables, so
    // the readable report leaves their porosity out.
    bool hasStatistics = true;

    // Coordination numbers asked for (PoreData.txt) and achieved, by number,
    // ascending; the means over all pores, none in a network without pores.
    std::vector<CoordinationRow> coordination;
    std::optional<double> meanAsked;
    std::optional<double> meanAchieved;

    std::int64_t isolatedPores = 0; // pores without any throat
    std::int64_t clusters = 0; // an isolated pore counts as one

    // Clusters that join the inlet to the outlet reservoir, and the pores and
    // throats in them, also as shares of all (0 when there are none).
    std::int64_t spanningClusters = 0;
    std::int64_t spanningPores = 0;
    std::int64_t spanningThroats = 0;
    double spanningPoreShare = 0.0;
    double spanningThroatShare = 0.0;

    std::int64_t throatsWalkedDown = 0;
    std::int64_t throatsOnRowZero = 0;

    // Single-phase flow through the network along each axis the run solved
    // it (none when it did not), in the order asked.
    std::vector<FlowResult> flows;
    // The primary drainage of the network, when the run computed it (in the
    // JSON report only; the console shows its own table).
    std::optional<DrainageResult> drainage;

    bool connected() const { return spanningClusters > 0; }
};

// Linear in pores plus throats (after the network's reservoir ends are renumbered).
RunReport computeRunReport(const Network& network, const Clusters& clusters);

// The readable report: a blank line, then one figure or table row a line.
std::string formatRunReport(const RunReport& report);

// The same figures as one JSON object (keys in docs/report-and-vtk.md).
std::string formatRunReportJson(const RunReport& report);

// Adds the JSON report as a file of the set; a failure is a RunError naming it.
void writeRunReportJson(FileSink& files, const RunReport& report, const std::filesystem::path& target);

} // namespace eqnet

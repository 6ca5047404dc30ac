/*
 * Produces the optional results of a generating run from the finished network: flow and drainage
 * figures, a report, its JSON form and a VTK file. Calls follow the run: checkTargets before the
 * work, write once the network exists, reportText last. The figures that write computes stay in
 * members, and reportText formats them without solving anything again.
 */
#include "driver/ExtraOutputs.h"

#include <system_error>
#include <vector>

#include "base/RunError.h"
#include "flow/FlowAxis.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/Connectivity.h"
#include "report/DrainageReport.h"
#include "report/FlowReport.h"
#include "report/VtkFile.h"
#include "storage/OutputTargets.h"

namespace eqnet {

ExtraOutputs::ExtraOutputs(const CommandLineOptions& options, std::filesystem::path folderArg,
                           std::filesystem::path outputFolderArg)
    : showReport(options.report), writeVtk(options.vtk), solveFlow(options.flow), drain(options.drainage),
      flowOptions(options.flowOptions), reportJsonPath(options.reportJsonPath), folder(std::move(folderArg)),
      outputFolder(std::move(outputFolderArg)), prefix(options.prefix), flowAxes(options.flowAxes)
{
    // A run's --flow solves on the run's threads.
    flowOptions.threads = options.threads;
}

std::filesystem::path ExtraOutputs::vtkPath() const
{
    return outputFolder / (prefix + ".vtp");
}

void ExtraOutputs::checkTargets() const
{
    if (writeVtk) {
        refuseNonRegularTarget(vtkPath(), vtkPath().filename().string());
    }
    if (!reportJsonPath || jsonToConsole()) {
        return;
    }
    // Joining keeps an absolute path as it is: with folder "runs", "r.json" becomes "runs/r.json",
    // while "/tmp/r.json" is unchanged.
    const std::filesystem::path target = folder / *reportJsonPath;
    const std::string name = "--report-json \"" + reportJsonPath->string() + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write the JSON report to");
    }
    std::filesystem::path parent = target.parent_path();
    // A bare file name with an empty folder has no parent, and an empty path would fail the folder
    // test below, so the working folder stands in.
    if (parent.empty()) {
        parent = ".";
    }
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + reportJsonPath->parent_path().string()
                       + "\" does not exist; expected a file in an existing folder");
    }
    refuseNonRegularTarget(target, name);
    // Never over an input or another output of the run.
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    // The VTK path is included whether or not that file was asked for, so the JSON report can
    // never take its name.
    std::vector<std::filesystem::path> ownFiles{folder / parameterFileName, folder / poreStatisticsFileName,
                                                folder / throatStatisticsFileName, vtkPath()};
    for (const std::string& network : networkFileNamesFor(prefix)) {
        ownFiles.push_back(outputFolder / network);
    }
    for (const auto& own : ownFiles) {
        if (!error && resolved == std::filesystem::weakly_canonical(own, error)) {
            throw RunError(name + ": this is the run's file " + own.filename().string()
                           + "; expected another file name for the JSON report");
        }
    }
}

// Solves first, because the report takes copies of the flows and the drainage. Call it once per
// object: flows are appended, so a second call would list them twice.
void ExtraOutputs::write(const Network& network, FileSink& files, PhaseObserver& observer)
{
    if (solveFlow) {
        for (const FlowAxis axis : flowAxes) {
            flows.push_back(computeFlowAlong(network, axis, flowOptions));
        }
    }
    if (drain) {
        DrainageOptions drainageOptions;
        drainageOptions.clayResistivity = flowOptions.clayResistivity;
        drainage = computeDrainage(network, drainageOptions);
    }
    // Flow and drainage alone need no clusters and no file; their figures already wait in the
    // members for reportText.
    if (!showReport && !writeVtk && !reportJsonPath) {
        return;
    }
    const Clusters clusters = findClusters(network);
    if (writeVtk) {
        writeVtkFile(files, network, clusters, vtkPath(), observer);
    }
    if (showReport || reportJsonPath) {
        figures = computeRunReport(network, clusters);
        figures->flows = flows;
        figures->drainage = drainage;
        if (reportJsonPath && !jsonToConsole()) {
            writeRunReportJson(files, *figures, folder / *reportJsonPath);
        }
    }
}

// Expects write to have run; before that the figures are empty and so is the text. Drainage
// follows either form of the flow figures, and the JSON comes last.
std::string ExtraOutputs::reportText() const
{
    std::string text;
    if (showReport && figures) {
        text = formatRunReport(*figures);
    } else {
        // The flow figures alone, when they were asked for without the report.
        for (const FlowResult& flow : flows) {
            text += "\n" + formatFlowReport(flow);
        }
    }
    if (drainage) {
        text += "\n" + formatDrainageReport(*drainage);
    }
    if (jsonToConsole() && figures) {
        text += formatRunReportJson(*figures);
    }
    return text;
}

bool ExtraOutputs::jsonToConsole() const
{
    // Only the exact argument "-" means the console; "./-" still names a file.
    return reportJsonPath && *reportJsonPath == "-";
}

} // namespace eqnet

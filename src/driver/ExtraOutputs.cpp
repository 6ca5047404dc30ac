#include "driver/ExtraOutputs.h"

#include <system_error>

#include "input/ParameterFile.h"
#include "network/Connectivity.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "driver/AtomicFileSet.h"
#include "format/NetworkFiles.h"
#include "report/VtkFile.h"

namespace eqnet {

ExtraOutputs::ExtraOutputs(const CommandLineOptions& options, std::filesystem::path folderArg)
    : showReport(options.report), writeVtk(options.vtk), reportJsonPath(options.reportJsonPath),
      folder(std::move(folderArg))
{
}

void ExtraOutputs::checkTargets() const
{
    if (!reportJsonPath) {
        return;
    }
    const std::filesystem::path target = folder / *reportJsonPath;
    const std::string name = "--report-json \"" + reportJsonPath->string() + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write the JSON report to");
    }
    std::filesystem::path parent = target.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + reportJsonPath->parent_path().string()
                       + "\" does not exist; expected a file in an existing folder");
    }
    // Never over an input or another output of the run.
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    for (const char* own : {parameterFileName, poreStatisticsFileName, throatStatisticsFileName, node1FileName,
                            node2FileName, link1FileName, link2FileName, vtkFileName}) {
        if (!error && resolved == std::filesystem::weakly_canonical(folder / own, error)) {
            throw RunError(name + ": this is the run's file " + own
                           + "; expected another file name for the JSON report");
        }
    }
}

void ExtraOutputs::attach(Network& network)
{
    if (!showReport && !writeVtk && !reportJsonPath) {
        return;
    }
    network.writeExtraFiles = [this, &network](AtomicFileSet& files) { writeFiles(network, files); };
}

void ExtraOutputs::writeFiles(const Network& network, AtomicFileSet& files)
{
    const Clusters clusters = findClusters(network);
    if (writeVtk) {
        writeVtkFile(files, network, clusters, network.folder / vtkFileName);
    }
    if (showReport || reportJsonPath) {
        figures = computeRunReport(network, clusters);
        if (reportJsonPath) {
            writeRunReportJson(files, *figures, folder / *reportJsonPath);
        }
    }
}

std::string ExtraOutputs::reportText() const
{
    return showReport && figures ? formatRunReport(*figures) : std::string();
}

} // namespace eqnet

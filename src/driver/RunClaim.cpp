/*
 * Turns the command line options into the lists of paths a run reads and writes. The network files
 * and the VTK file go to the output folder, while the inputs and the JSON report are resolved
 * against the run's own folder.
 */
#include "driver/RunClaim.h"

#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet {

std::filesystem::path outputFolderOf(const CommandLineOptions& options)
{
    return options.outFolder ? *options.outFolder : options.folder;
}

std::filesystem::path networkPrefixOf(const CommandLineOptions& options)
{
    return outputFolderOf(options) / options.prefix;
}

std::vector<std::filesystem::path> runTargets(const CommandLineOptions& options)
{
    std::vector<std::filesystem::path> targets;
    for (const std::string& name : networkFileNamesFor(options.prefix)) {
        targets.push_back(outputFolderOf(options) / name);
    }
    if (options.vtk) {
        targets.push_back(outputFolderOf(options) / (options.prefix + ".vtp"));
    }
    // A report path of "-" names no file to replace. An absolute path takes the place of the
    // folder in the join below.
    if (options.reportJsonPath && *options.reportJsonPath != "-") {
        targets.push_back(options.folder / *options.reportJsonPath);
    }
    return targets;
}

std::vector<std::filesystem::path> runInputs(const CommandLineOptions& options)
{
    return {options.folder / parameterFileName, options.folder / poreStatisticsFileName,
            options.folder / throatStatisticsFileName, options.folder / throatEndsFileName};
}

} // namespace eqnet

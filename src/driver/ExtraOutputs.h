#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "driver/CommandLine.h"
#include "flow/Drainage.h"
#include "network/Network.h"
#include "report/RunReport.h"

namespace eqnet {

// The opt-in outputs of a run: the report (--report on the console,
// --report-json FILE) and the VTK file (--vtk). They are computed from the
// finished network and written into the same file set as the four network
// files, so a failed run leaves none of them behind.
class ExtraOutputs {
public:
    // `folder`: the run's (--dir, where a relative JSON path starts);
    // `outputFolder`: the network's (--out, else --dir), where the VTK file goes.
    ExtraOutputs(const CommandLineOptions& options, std::filesystem::path folder, std::filesystem::path outputFolder);

    // The VTK file's name: the network files' prefix with ".vtp".
    std::filesystem::path vtkPath() const;

    // Checks before the run that the JSON report and the VTK file can go
    // where asked, so that a long run does not end on a mistyped path or
    // replace a device or a FIFO; a RunError if they cannot.
    void checkTargets() const;
    // Adds the files asked for to the set of the finished network's files.
    void write(const Network& network, FileSink& files, PhaseObserver& observer);
    // After the run: the report for the console (with the flow figures when
    // they were solved), or the flow figures alone, followed by the JSON
    // report when it goes to standard output (--report-json -).
    std::string reportText() const;

private:
    bool jsonToConsole() const;

    bool showReport = false;
    bool writeVtk = false;
    bool solveFlow = false;
    bool drain = false;
    FlowOptions flowOptions;
    std::optional<std::filesystem::path> reportJsonPath; // as given
    std::filesystem::path folder;
    std::filesystem::path outputFolder;
    std::string prefix;
    std::optional<RunReport> figures;
    std::vector<FlowAxis> flowAxes;
    std::vector<FlowResult> flows;
    std::optional<DrainageResult> drainage;
};

} // namespace eqnet

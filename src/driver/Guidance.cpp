/*
 * Prints one-line hints to the stream it is given, each behind tests that keep it silent where it
 * would not apply. Neither hint changes a file or the outcome of the run.
 */
#include "driver/Guidance.h"

#include <ostream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "format/NetworkPrefix.h"
#include "input/ParameterFile.h"

namespace eqnet {

namespace {

bool isDefaultModel(const ModelOptions& model)
{
    // Any single model choice makes the run non-default, so a new option has to be listed here to
    // silence the note.
    return !model.fixedSearchRadius && !model.fullTableRanks && !model.randomFittingRows && !model.boundaryFromData
        && !model.clayFraction && !model.lengthsFromDistance && !model.reachCoordination;
}

} // namespace

void adviseStatisticsFromNetwork(const std::filesystem::path& folder, std::ostream& errors)
{
    std::error_code error;
    // This overload reports a failure through `error` and returns false, so an unreadable path
    // counts as a missing file.
    if (std::filesystem::exists(folder / parameterFileName, error)) {
        return;
    }
    const auto networks = networksInFolder(folder);
    if (networks.empty()) {
        return;
    }
    std::string names;
    for (const std::string& name : networks) {
        names += (names.empty() ? "" : ", ") + name;
    }
    const std::string shown = folder.string();
    // The message lists every network, but its command uses the first one only.
    errors << "eqnet: \"" << shown << "\" holds the network" << (networks.size() > 1 ? "s " : " ") << names
           << "; \"eqnet statistics " << (folder / networks.front()).string() << " --out " << shown
           << "\" makes the three input files from it\n"
           << std::flush;
}

void adviseRepresentative(const ModelOptions& model, std::ostream& errors)
{
    // The terminal test looks at the process's standard error, whatever stream `errors` is.
    if (!isDefaultModel(model) || ::isatty(STDERR_FILENO) == 0) {
        return;
    }
    errors << "eqnet: note: the default model does not keep the sample's permeability, porosity and formation "
              "factor; --representative does (eqnet --help)\n"
           << std::flush;
}

} // namespace eqnet

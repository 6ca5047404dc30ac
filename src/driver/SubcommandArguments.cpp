#include "driver/SubcommandArguments.h"

#include <system_error>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "format/NetworkReader.h"
#include "storage/OutputTargets.h"

namespace eqnet {

void checkFigureTarget(const std::filesystem::path& target, const std::filesystem::path& prefix,
                       const std::string& option, const char* what)
{
    const std::string name = option + " \"" + shownName(target) + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write " + what + " to");
    }
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + shownName(target.parent_path())
                       + "\" does not exist; expected a file in an existing folder");
    }
    refuseNonRegularTarget(target, name);
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    for (const auto& networkFile : networkFilePaths(prefix)) {
        if (!error && resolved == std::filesystem::weakly_canonical(networkFile, error)) {
            throw RunError(name + ": this is the network file " + shownName(networkFile)
                           + "; expected another file name for " + what);
        }
    }
}

} // namespace eqnet

/*
 * Holds what commands that read one network share in handling their arguments. Two functions
 * register callbacks that write straight into the caller's variables, so these must outlive the
 * parse. The third checks an output path against the file system once the prefix is known, and so
 * fails with a RunError instead of a UsageError.
 */
#include "driver/SubcommandArguments.h"

#include <system_error>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/OptionParser.h"
#include "flow/FlowOptions.h"
#include "format/NetworkReader.h"
#include "storage/OutputTargets.h"

namespace eqnet {

void addResistivities(OptionParser& parser, FlowOptions& flow, const char* missingWords)
{
    for (const char* name : {"--water-resistivity", "--clay-resistivity"}) {
        // The callback's reference leads to the member of `flow` itself, so it stays valid after
        // this turn of the loop; `name` is copied.
        double& target = std::string_view(name) == "--water-resistivity" ? flow.waterResistivity : flow.clayResistivity;
        parser.value(name, name + std::string(missingWords) + resistivityNumber.expected,
                     [&target, name](const std::string& text) { target = numberValue(name, text, resistivityNumber); });
    }
}

void takeNetworkPrefix(OptionParser& parser, std::filesystem::path& prefix)
{
    // The flag lives in the callback, since `prefix` may hold a value before any word is read.
    parser.otherWords([&parser, &prefix, given = false](const std::string& word) mutable {
        if (word.starts_with("-") && word.size() > 1) {
            throw UsageError{unknownReason("option", word, parser)};
        }
        if (given) {
            throw UsageError{"one network prefix at most, not also \"" + word + "\""};
        }
        prefix = std::filesystem::path(word);
        given = true;
    });
}

void checkFigureTarget(const std::filesystem::path& target, const std::filesystem::path& prefix,
                       const std::string& option, const char* what)
{
    const std::string name = option + " \"" + shownName(target) + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write " + what + " to");
    }
    // A bare name such as "out.json" has an empty parent, which stands for the working folder.
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + shownName(target.parent_path())
                       + "\" does not exist; expected a file in an existing folder");
    }
    refuseNonRegularTarget(target, name);
    // Resolves links and ".." and accepts a file that does not exist yet, so another spelling of a
    // network file's path is recognised too.
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    for (const auto& networkFile : networkFilePaths(prefix)) {
        if (!error && resolved == std::filesystem::weakly_canonical(networkFile, error)) {
            throw RunError(name + ": this is the network file " + shownName(networkFile)
                           + "; expected another file name for " + what);
        }
    }
}

} // namespace eqnet

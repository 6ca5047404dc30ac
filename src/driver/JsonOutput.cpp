#include "driver/JsonOutput.h"

#include <system_error>

#include "base/RunError.h"
#include "driver/AtomicFileSet.h"
#include "driver/OutputTargets.h"
#include "format/NetworkReader.h"

namespace eqnet {

void checkJsonTarget(const std::filesystem::path& target, std::initializer_list<std::filesystem::path> prefixes)
{
    checkOutputTarget(target, prefixes, "--json");
}

void checkOutputTarget(const std::filesystem::path& target, std::initializer_list<std::filesystem::path> prefixes,
                       const char* option)
{
    const std::string name = std::string(option) + " \"" + target.string() + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write the figures to");
    }
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + target.parent_path().string()
                       + "\" does not exist; expected a file in an existing folder");
    }
    refuseNonRegularTarget(target, name);
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    for (const std::filesystem::path& prefix : prefixes) {
        for (const auto& networkFile : networkFilePaths(prefix)) {
            if (!error && resolved == std::filesystem::weakly_canonical(networkFile, error)) {
                throw RunError(name + ": this is the network file " + networkFile.string()
                               + "; expected another file name for the figures");
            }
        }
    }
}

void addJson(AtomicFileSet& files, const std::filesystem::path& target, const std::string& text)
{
    const std::string name = target.lexically_normal().string();
    if (!files.open(target)) {
        throw RunError("cannot write the figures \"" + name + "\" (" + files.lastError() + "); expected a writable file path");
    }
    files.text() += text;
    if (!files.close()) {
        throw RunError("writing the figures \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

void writeJson(const std::filesystem::path& target, const std::string& text)
{
    AtomicFileSet files;
    addJson(files, target, text);
    if (!files.commit()) {
        throw RunError("writing the figures \"" + target.lexically_normal().string() + "\" failed (" + files.lastError()
                       + ")");
    }
}

} // namespace eqnet

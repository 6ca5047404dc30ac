#include "storage/OutputTargets.h"

#include <system_error>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "format/NetworkFiles.h"

namespace eqnet {

namespace {

// The folder of devices and the kernel's views of processes and devices: a
// name there (/dev/stdout, /dev/fd/1, /proc/self/fd/1) is never a file to
// replace, whatever it points at at the moment. Folders below /dev that
// hold files (/dev/shm) are not meant.
std::string systemFolderOf(const std::filesystem::path& target)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(shownPath(target).parent_path(), error);
    if (error) {
        return {};
    }
    if (folder == "/dev") {
        return "/dev";
    }
    for (const char* system : {"/proc", "/sys"}) {
        if (folder == system || folder.string().starts_with(std::string(system) + "/")) {
            return system;
        }
    }
    return {};
}

} // namespace

void refuseNonRegularTarget(const std::filesystem::path& target, const std::string& shownName)
{
    const std::string systemFolder = systemFolderOf(target);
    const std::string kind = systemFolder.empty() ? nonRegularKind(target) : "a name in " + systemFolder;
    if (!kind.empty()) {
        throw FileError(shownName + ": this is " + kind
                        + "; expected a regular file to replace, or no file of that name");
    }
}

void checkNetworkTargets(const std::filesystem::path& prefix)
{
    for (const std::string& name : networkFileNamesFor(prefix.filename().string())) {
        refuseNonRegularTarget(prefix.parent_path() / name, name);
    }
}

} // namespace eqnet

#include "driver/OutputTargets.h"

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "format/NetworkFiles.h"

namespace eqnet {

namespace {

// The folders of devices and of the kernel's views of processes: a name
// there (/dev/stdout, /proc/self/fd/1) is never a file to replace, whatever
// it points at at the moment.
std::string systemFolderOf(const std::filesystem::path& target)
{
    const std::string shown = shownPath(target).string();
    for (const char* folder : {"/dev", "/proc", "/sys"}) {
        if (shown.starts_with(std::string(folder) + "/")) {
            return folder;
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
        throw RunError(shownName + ": this is " + kind + "; expected a regular file to replace, or no file of that name");
    }
}

void checkNetworkTargets(const CommandLineOptions& options)
{
    const std::filesystem::path prefix = options.folder / options.prefix;
    for (const std::string& name : networkFileNamesFor(prefix.filename().string())) {
        refuseNonRegularTarget(prefix.parent_path() / name, name);
    }
}

} // namespace eqnet

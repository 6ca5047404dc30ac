/*
 * Builds the parts of messages about files: where a path lies, why a call on it failed and what
 * kind of file it names. placeAndReason passes its path through shownPath first, so that a bare
 * file name still gets a folder, and nonRegularKind takes its wording from kindOfFile.
 */
#include "base/FilePlace.h"

#include <cstring>
#include <sys/stat.h>
#include <system_error>

#include "base/ShownText.h"

namespace eqnet {

std::filesystem::path shownPath(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

std::string placeAndReason(const std::filesystem::path& path, int errorNumber)
{
    const std::filesystem::path shown = shownPath(path);
    std::string folder = shown.parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }
    return shownName(shown.filename()) + " in " + shownText(folder) + ": " + std::strerror(errorNumber);
}

std::string kindOfFile(unsigned mode)
{
    return S_ISREG(mode) ? "a regular file"
        : S_ISDIR(mode)  ? "a folder"
        : S_ISLNK(mode)  ? "a symbolic link"
        : S_ISFIFO(mode) ? "a FIFO (named pipe)"
        : S_ISCHR(mode)  ? "a character device"
        : S_ISBLK(mode)  ? "a block device"
        : S_ISSOCK(mode) ? "a socket"
                         : "not a regular file";
}

std::string nonRegularKind(const std::filesystem::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return {};
    }
    std::string kind = kindOfFile(status.st_mode);
    // stat has already followed any link, so only lstat can tell that the path itself is one.
    struct stat link { };
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        kind = "a symbolic link to " + kind;
    }
    return kind;
}

} // namespace eqnet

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

std::string nonRegularKind(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return {};
    }
    std::string kind = S_ISDIR(status.st_mode)    ? "a folder"
                       : S_ISFIFO(status.st_mode) ? "a FIFO (named pipe)"
                       : S_ISCHR(status.st_mode)  ? "a character device"
                       : S_ISBLK(status.st_mode)  ? "a block device"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "not a regular file";
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        kind = "a symbolic link to " + kind;
    }
    return kind;
}

} // namespace eqnet

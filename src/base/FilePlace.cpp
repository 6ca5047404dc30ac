#include "base/FilePlace.h"

#include <cstring>
#include <system_error>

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
    return shown.filename().string() + " in " + folder + ": " + std::strerror(errorNumber);
}

} // namespace eqnet

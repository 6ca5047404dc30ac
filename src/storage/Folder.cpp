/*
 * Holds a directory open by descriptor so that callers can work on its entries even if its path is
 * later renamed, and supplies helpers for splitting and checking target paths. A Folder owns its
 * descriptor from open() to its destructor.
 */
#include "storage/Folder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "storage/OperationTrace.h"

namespace eqnet {

std::shared_ptr<const Folder> Folder::open(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::shared_ptr<const Folder>(new Folder(descriptor, path));
}

Folder::Folder(int descriptor, std::filesystem::path path) : fd(descriptor), where(std::move(path))
{
    struct stat status { };
    if (::fstat(fd, &status) == 0) {
        device = status.st_dev;
        inode = status.st_ino;
    }
}

Folder::~Folder()
{
    ::close(fd);
}

bool Folder::entry(const std::string& name, struct stat& status) const
{
    return ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::sync() const
{
    traceOperation("sync folder", where.string());
    // Some file systems cannot sync a directory and answer EINVAL, or EROFS when read-only; both
    // count as success.
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    // A bare "x.vtp" has an empty parent, which could not be opened, so it becomes ".".
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool isPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall below 0x20;
        // unsigned they are accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace eqnet

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace eqnet {

// An open descriptor of a folder, through which every file of the storage
// layer is made, renamed and removed (openat, renameat, unlinkat), so that
// a folder swapped for a link while a run works cannot redirect it.
class Folder {
public:
    // Opens the folder; nothing (errno set) if it cannot be opened.
    static std::shared_ptr<const Folder> open(const std::filesystem::path& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int descriptor() const { return fd; }
    // The path it was opened by, for messages.
    const std::filesystem::path& path() const { return where; }
    // The entry `name` of the folder, not followed if it is a link; false
    // (errno set) if there is none.
    bool entry(const std::string& name, struct stat& status) const;
    bool sameAs(const Folder& other) const { return device == other.device && inode == other.inode; }
    // Makes the folder's entries durable; false (errno set) if that failed.
    // A file system that cannot sync folders counts as done.
    bool sync() const;

private:
    Folder(int descriptor, std::filesystem::path path);

    int fd;
    std::filesystem::path where;
    dev_t device = 0;
    ino_t inode = 0;
};

// The folder of a path: its parent, or "." for a bare name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// A name the storage layer may act on: one entry of a folder, not ".", ".."
// or empty, without '/' and without control characters.
bool isPlainName(std::string_view name);

} // namespace eqnet

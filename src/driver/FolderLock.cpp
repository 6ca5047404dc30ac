#include "driver/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "driver/SignalCleanup.h"

namespace eqnet {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process id a holder wrote into the lock file, or an empty string.
std::string holderOf(int descriptor)
{
    char text[32] = {};
    const ssize_t got = ::pread(descriptor, text, sizeof text - 1, 0);
    std::string pid;
    for (ssize_t k = 0; k < got && text[k] >= '0' && text[k] <= '9'; ++k) {
        pid += text[k];
    }
    return pid;
}

[[noreturn]] void refuse(const std::filesystem::path& lockPath, int descriptor)
{
    const std::string holder = holderOf(descriptor);
    ::close(descriptor);
    const std::string who = holder.empty() ? "another eqnet run" : "another eqnet run (process " + holder + ")";
    throw RunError(shownPath(lockPath).string() + ": " + who
                   + " is writing in this folder; expected one run at a time in a folder, try again when it has ended");
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) : lockPath(folder / folderLockFileName)
{
    // A holder removes the file when it lets go; whoever locked the removed
    // file meanwhile finds a different file (or none) under the name and
    // tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool writable = true;
        int opened = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (opened < 0 && errno == EACCES) {
            writable = false; // another user's lock file: locking needs no write access
            opened = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (opened < 0) {
            if (errno == ELOOP) {
                throw RunError(shownPath(lockPath).string() + ": this is a symbolic link; expected eqnet's own lock file or none");
            }
            return; // no lock file can be made here
        }
        struct stat locked {};
        if (::fstat(opened, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            ::close(opened);
            throw RunError(shownPath(lockPath).string() + ": this is not a regular file; expected eqnet's own lock file or none");
        }
        if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                refuse(lockPath, opened);
            }
            ::close(opened); // a file system without flock: no lock
            return;
        }
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) != 0 || !sameFile(named, locked)) {
            ::close(opened);
            continue;
        }
        descriptor = opened;
        cleanupHandle = signalCleanup::remember(lockPath.string());
        if (writable) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(descriptor, 0) == 0) {
                [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, pid.data(), pid.size(), 0);
            }
        }
        return;
    }
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (descriptor < 0) {
        return;
    }
    // Forgotten first: once the name is gone, another run may lock a new
    // file under it, which a signal must not remove.
    signalCleanup::forget(cleanupHandle);
    cleanupHandle = -1;
    ::unlink(lockPath.c_str());
    ::close(descriptor);
    descriptor = -1;
}

} // namespace eqnet

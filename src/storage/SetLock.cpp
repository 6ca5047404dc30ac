#include "storage/SetLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "storage/SignalCleanup.h"

namespace eqnet {

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why an entry is not a lock file this run may use; empty if it is one.
std::string notOurLockFile(const struct stat& status)
{
    if (!S_ISREG(status.st_mode)) {
        return "this is " + kindOfFile(status.st_mode);
    }
    if (status.st_uid != ::geteuid()) {
        return "this file belongs to user " + std::to_string(status.st_uid) + ", not to this run's user "
            + std::to_string(::geteuid());
    }
    if (status.st_nlink != 1) {
        return "this file has " + std::to_string(status.st_nlink) + " names (a hard link)";
    }
    return {};
}

// A reader that lets its shared lock go holds the lock alone for a moment
// to remove the file (see release), and a run that finds the lock then
// must not take it for a writer's. Tries again for about a tenth of a
// second before the lock counts as held by another run.
bool lockSoon(int opened, int operation)
{
    for (int wait = 1; wait <= 64; wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (::flock(opened, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
    }
    return false;
}

} // namespace

std::string lockNameFor(const std::string& firstName)
{
    return (firstName.starts_with('.') ? "" : ".") + firstName + ".eqnet-lock";
}

SetLock::SetLock(std::shared_ptr<const Folder> folderArg, const std::string& firstName, LockMode wanted)
    : folder(std::move(folderArg)), lockName(lockNameFor(firstName)), mode(wanted)
{
    // A holder removes the file when it lets go; whoever locked the removed
    // file meanwhile finds a different file (or none) under the name and
    // tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int opened = openLockFile();
        if (opened < 0) {
            return; // no lock file can be made here
        }
        const int operation = mode == LockMode::exclusive ? LOCK_EX : LOCK_SH;
        if (::flock(opened, operation | LOCK_NB) != 0) {
            forgetCreated();
            if (errno != EWOULDBLOCK) {
                ::close(opened); // a file system without flock: no lock
                return;
            }
            if (!lockSoon(opened, operation)) {
                refuseBusy(opened, mode);
            }
        }
        if (!stillNamed(opened)) {
            forgetCreated();
            ::close(opened);
            continue;
        }
        descriptor = opened;
        if (cleanupHandle < 0) {
            cleanupHandle = signalCleanup::rememberLock(folder->descriptor(), lockName.c_str());
        }
        signalCleanup::lockTaken(cleanupHandle, descriptor);
        return;
    }
    refuseObject("the name keeps being replaced by other files");
}

int SetLock::openLockFile()
{
    const int at = folder->descriptor();
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named { };
        if (!folder->entry(lockName, named)) {
            if (errno != ENOENT) {
                refuseObject(std::strerror(errno));
            }
            // Remembered before it exists, so that no signal can leave it behind.
            cleanupHandle = signalCleanup::rememberLock(at, lockName.c_str());
            const int made = ::openat(at, lockName.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (made >= 0) {
                return made;
            }
            const int reason = errno;
            forgetCreated();
            errno = reason;
            if (errno == EEXIST) {
                continue;
            }
            if (errno == EACCES || errno == EROFS || errno == EPERM) {
                return -1;
            }
            refuseObject(std::strerror(errno));
        }
        // Looked at before it is opened, so that no FIFO or device is opened.
        if (const std::string why = notOurLockFile(named); !why.empty()) {
            refuseObject(why);
        }
        const int opened = ::openat(at, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status { };
        if (opened >= 0 && ::fstat(opened, &status) == 0 && sameFile(status, named) && notOurLockFile(status).empty()) {
            return opened;
        }
        if (opened >= 0) {
            ::close(opened);
        } else if (errno != ENOENT) {
            refuseObject(errno == ELOOP ? std::string("this is a symbolic link") : std::string(std::strerror(errno)));
        }
    }
    refuseObject("the name keeps being replaced by other files");
}

void SetLock::forgetCreated()
{
    const int reason = errno;
    signalCleanup::forget(cleanupHandle);
    cleanupHandle = -1;
    errno = reason;
}

bool SetLock::stillNamed(int opened) const
{
    struct stat named { };
    struct stat locked { };
    return folder->entry(lockName, named) && ::fstat(opened, &locked) == 0 && sameFile(named, locked);
}

void SetLock::refuseBusy(int opened, LockMode wanted) const
{
    // Readers only, if a shared lock can be had.
    const bool readers = wanted == LockMode::exclusive && ::flock(opened, LOCK_SH | LOCK_NB) == 0;
    ::close(opened);
    throw FileError(shownPath(folder->path() / lockName).string() + ": another eqnet run is "
                    + (readers ? "reading" : "writing")
                    + " these files; expected one run at a time to replace a set of files (and none to read it "
                      "meanwhile), try again when it has ended");
}

void SetLock::refuseObject(const std::string& what) const
{
    throw FileError(
        shownPath(folder->path() / lockName).string() + ": " + what
        + "; expected eqnet's lock file (a regular file of this user with one name) or no file of that name");
}

bool SetLock::tryExclusive()
{
    return descriptor < 0 || mode == LockMode::exclusive || ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

void SetLock::share()
{
    if (descriptor >= 0 && mode == LockMode::shared && ::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
        const int opened = descriptor;
        signalCleanup::forget(cleanupHandle);
        cleanupHandle = -1;
        descriptor = -1;
        refuseBusy(opened, LockMode::shared);
    }
}

SetLock::~SetLock()
{
    release();
}

void SetLock::release()
{
    if (descriptor < 0) {
        return;
    }
    // Signals wait meanwhile: the file must not stay after a signal, and
    // once its name is gone another run may lock a new file under it, which
    // a signal must not remove. A shared lock's file stays while other
    // readers hold it.
    signalCleanup::beginCommit();
    signalCleanup::forget(cleanupHandle);
    cleanupHandle = -1;
    const bool alone = mode == LockMode::exclusive || ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (alone && stillNamed(descriptor)) {
        ::unlinkat(folder->descriptor(), lockName.c_str(), 0);
    }
    ::close(descriptor);
    descriptor = -1;
    signalCleanup::endCommit();
}

} // namespace eqnet

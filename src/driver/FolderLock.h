#pragma once

#include <filesystem>

namespace eqnet {

inline constexpr const char* folderLockFileName = ".eqnet.lock";

// The advisory lock (flock) of one run folder, on the lock file
// ".eqnet.lock" there, so that two runs never read and write one folder at
// the same time. The holder's process id is written into the file for the
// message of a run that is refused. The file is removed when the lock is
// let go, and also when a signal ends the run; a stale one (after SIGKILL)
// is simply locked again.
class FolderLock {
public:
    // Takes the lock; a RunError if another process holds it. Where no lock
    // file can be made (a folder the run cannot write to, so no run can
    // replace files there), the run goes on without a lock.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return descriptor >= 0; }
    // Lets the lock go before the end of its scope.
    void release();

private:
    std::filesystem::path lockPath;
    int descriptor = -1;
    int cleanupHandle = -1;
};

} // namespace eqnet

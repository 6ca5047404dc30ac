#pragma once

#include <memory>
#include <string>

#include "storage/Folder.h"

namespace eqnet {

enum class LockMode { shared, exclusive };

// The lock file of the set whose first file in a folder is `firstName`:
// ".FIRST.eqnet-lock" beside it.
std::string lockNameFor(const std::string& firstName);

// The advisory lock (flock) of one set of files: exclusive while a run
// replaces the set, shared while runs read it, so that no run reads or
// writes a set another run is replacing, while runs on other sets of the
// same folder go on. The lock file is opened without following links and
// never written; it must be a regular file of the running user with one
// name, or absent (then it is made). It is removed when the lock is let go
// by its last holder, also when a signal ends the run; a stale one (after
// SIGKILL) is simply locked again.
class SetLock {
public:
    // Takes the lock; a RunError (one line naming the lock file) if another
    // process holds it in a way that excludes `mode`, or if the name is
    // taken by anything else (a folder, a link, a FIFO, a hard link,
    // another user's file). Where the folder allows no lock file to be made
    // (it cannot be written), nothing is locked and held() is false: no run
    // of this user can replace files there either.
    SetLock(std::shared_ptr<const Folder> folder, const std::string& firstName, LockMode mode);
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

    bool held() const { return descriptor >= 0; }
    const std::string& name() const { return lockName; }
    // A shared lock held alone for a moment, to finish an interrupted
    // replacement: false if another holder shares it. share() goes back;
    // a RunError if a writer took the lock in between.
    bool tryExclusive();
    void share();
    // Lets the lock go before the end of its scope.
    void release();

private:
    [[noreturn]] void refuseBusy(int opened, LockMode wanted) const;
    [[noreturn]] void refuseObject(const std::string& what) const;
    // The lock file opened for reading (made if absent); -1 where none can be made.
    int openLockFile();
    bool stillNamed(int opened) const;
    // Drops the clean-up of a lock file made but not (or no longer) ours.
    void forgetCreated();

    std::shared_ptr<const Folder> folder;
    std::string lockName;
    LockMode mode;
    int descriptor = -1;
    int cleanupHandle = -1;
};

} // namespace eqnet

#pragma once

namespace eqnet::signalCleanup {

// What a run undoes when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it: the
// files it has made and not yet handed over (temporaries, its lock files)
// are removed, the action set by onEnd() runs (the key wait puts the
// terminal back), and then the signal ends the process as it would have
// without a handler. A signal that comes while a file set is being
// committed waits until the commit is over, so the folder holds either the
// previous or the new set, never a mix.
//
// install() sets the handlers (the program does it once, at start); the
// rest may be called whether or not they are installed.
void install();

// A file `name` of the folder open as `folder` to remove if a signal ends
// the run. Returns the handle to forget() it with; -1 (nothing remembered)
// when every slot is taken or the name is too long. The descriptor must stay
// open until the name is forgotten.
int remember(int folder, const char* name);
// A lock file, removed only if no other process holds a lock on it: once
// lockTaken() gave its open descriptor, the handler first tries an
// exclusive lock through it (before that, the file just made is removed).
int rememberLock(int folder, const char* name);
void lockTaken(int handle, int lock);
void forget(int handle);

// An async-signal-safe action for the handler, or nullptr for none.
void onEnd(void (*action)());

// Between these two a signal is held back (while a set is renamed, while a
// lock file is removed); endCommit() then ends the process if one came.
void beginCommit();
void endCommit();

} // namespace eqnet::signalCleanup

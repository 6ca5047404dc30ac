#pragma once

#include <string>

struct termios;

namespace eqnet::signalCleanup {

// What a run undoes when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it: the
// files it has made and not yet handed over (temporaries, its folder lock)
// are removed and the terminal gets back the settings it had; then the
// signal ends the process as it would have without a handler. A signal that
// comes while a file set is being committed waits until the commit is over,
// so the folder holds either the previous or the new set, never a mix.
//
// install() sets the handlers (the program does it once, at start); the
// rest may be called whether or not they are installed.
void install();

// A file to remove if a signal ends the run. Returns the handle to forget()
// it with; -1 (nothing remembered) when every slot is taken or the path is
// too long.
int remember(const std::string& path);
void forget(int handle);

// The terminal settings to put back on standard input.
void rememberTerminal(const termios& settings);
void forgetTerminal();

// Between these two a signal is held back; endCommit() then ends the
// process if one came.
void beginCommit();
void endCommit();

} // namespace eqnet::signalCleanup

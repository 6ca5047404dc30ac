#pragma once

#include <iosfwd>

namespace eqnet {

// Where a run pauses for a key. Only when standard input and output are
// both terminals and the process is in the terminal's foreground does it
// print the prompt and wait for one key press; in a script, a pipe, CI, a
// background job or with the output in a file it neither prints nor waits.
// The end of the input or a read error ends the wait as a key does; a
// signal that ends it restores the terminal (see SignalCleanup.h).
void waitForKey(std::ostream& console);

} // namespace eqnet

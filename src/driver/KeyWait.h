#pragma once

#include <iosfwd>

namespace eqnet {

// Where a run pauses for a key. On a terminal it prints the prompt and waits
// for one key press; in a script, a pipe or CI (standard input is not a
// terminal) it neither prints nor waits.
void waitForKey(std::ostream& console);

} // namespace eqnet

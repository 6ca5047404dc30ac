#pragma once

#include <ostream>
#include <string>

#include "base/ShownText.h"

namespace eqnet {

// Writes a command's one error line, made safe to show, and gives the
// exit status of a failed run.
inline int fail(std::ostream& out, const std::string& line)
{
    out << shownText(line) << '\n' << std::flush;
    return 1;
}

} // namespace eqnet

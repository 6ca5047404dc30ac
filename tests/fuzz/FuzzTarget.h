#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace eqnet::robustness {

// Ends the fuzzer with a finding when a contract check broke.
inline void requireHeld(const std::string& broken)
{
    if (!broken.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", broken.c_str());
        std::abort();
    }
}

} // namespace eqnet::robustness

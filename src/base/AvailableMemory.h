#pragma once

#include <cstdint>

namespace eqnet {

// The bytes of memory the system says it can give without swapping
// (Linux's MemAvailable), or 0 when it does not say.
std::uint64_t availableMemory();

} // namespace eqnet

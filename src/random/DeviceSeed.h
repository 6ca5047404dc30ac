#pragma once

#include <cstdint>

namespace eqnet {

// A seed word for a draw that was given none: one word of the random device,
// else timeClockHash(time, clock). Callers print or return it, so that the
// draw can be repeated with it.
std::uint32_t seedWordFromDevice();

} // namespace eqnet

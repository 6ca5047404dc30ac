#pragma once

namespace eqnet {

// The cores this process may run on (at least 1).
unsigned availableCores();

// The thread count to use for a request: 0 takes the cores available.
inline unsigned threadsFor(unsigned requested)
{
    return requested == 0 ? availableCores() : requested;
}

} // namespace eqnet

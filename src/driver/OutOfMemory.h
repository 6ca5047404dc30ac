#pragma once

#include <new>
#include <stdexcept>

namespace eqnet {

// For a catch (...) block: returns when the exception being handled is a
// failed allocation (std::bad_alloc, or std::length_error from a size no
// container can hold) and throws anything else on unchanged.
inline void rethrowUnlessOutOfMemory()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

} // namespace eqnet

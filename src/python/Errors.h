#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "driver/OutOfMemory.h"

namespace eqnet::python {

// Library errors become Python exceptions with the same one-line message:
// FileError -> OSError, any other RunError -> ValueError.
void registerErrorTranslation();

// Raises MemoryError with the message; call it with the GIL held.
[[noreturn]] void raiseMemoryError(const std::string& message);

// What work() gives, run with the GIL released. A failed allocation (as
// driver/OutOfMemory.h counts them) raises MemoryError with message(), the
// GIL held again; any other failure passes on unchanged.
template <typename Work, typename Message>
auto withoutGil(Work work, Message message) -> decltype(work())
{
    try {
        const pybind11::gil_scoped_release release;
        return work();
    } catch (...) {
        rethrowUnlessOutOfMemory();
    }
    raiseMemoryError(message());
}

} // namespace eqnet::python

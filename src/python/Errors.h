#pragma once

#include <string>

namespace eqnet::python {

// Library errors become Python exceptions with the same one-line message:
// FileError -> OSError, any other RunError -> ValueError.
void registerErrorTranslation();

// Raises MemoryError with the message; call it with the GIL held.
[[noreturn]] void raiseMemoryError(const std::string& message);

} // namespace eqnet::python

#pragma once

namespace eqnet::python {

// Library errors become Python exceptions with the same one-line message:
// FileError -> OSError, any other RunError -> ValueError.
void registerErrorTranslation();

} // namespace eqnet::python

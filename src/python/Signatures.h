#pragma once

#include <pybind11/pybind11.h>

namespace eqnet::python {

// Gives every function and method of the module whose docstring starts with
// its call ("name(args) -> ...") a signature that inspect.signature reads:
// each becomes a thin Python function around the bound one, with that
// call's parameter names, kinds and defaults; the class Statistics takes
// its constructor's from the class docstring.
void giveSignatures(pybind11::module_& module);

} // namespace eqnet::python

#pragma once

#include <pybind11/pybind11.h>

namespace eqnet::python {

// eqnet.Drainage and eqnet.drainage: the primary drainage curve of a network.
void bindDrainage(pybind11::module_& module);

} // namespace eqnet::python

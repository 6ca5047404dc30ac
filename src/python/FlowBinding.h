#pragma once

#include <pybind11/pybind11.h>

namespace eqnet::python {

// eqnet.Flow and eqnet.flow: the flow figures of a network.
void bindFlow(pybind11::module_& module);

} // namespace eqnet::python

#pragma once

#include <pybind11/pybind11.h>

#include "python/NetworkBinding.h"

namespace eqnet::python {

// Network._assemble (the network of arrays, under Network.from_dict) and
// the pickling of eqnet.Network, which keeps every figure of the network.
void bindNetworkState(pybind11::class_<NetworkObject>& network);

// Network.from_dict(d, box=None), the network of to_dict()'s keys.
void bindFromDict(pybind11::module_& module);

} // namespace eqnet::python

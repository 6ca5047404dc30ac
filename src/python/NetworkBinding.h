#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "network/Network.h"

namespace eqnet::python {

// What eqnet.Network holds: a finished network and the console lines of
// the calls that made and wrote it.
struct NetworkObject {
    Network network;
    std::vector<std::string> transcript;
};

// eqnet.Network and the calls that make one.
void bindNetwork(pybind11::module_& module);

} // namespace eqnet::python

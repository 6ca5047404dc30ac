#pragma once

#include <pybind11/pybind11.h>

#include "network/Network.h"

namespace eqnet::python {

// Network.to_dict(): the network's pores, interior throats and boundary
// throats under OpenPNM-style keys. Arrays that can be strided views of the
// network's records are read-only views kept alive by `owner`; the others
// are new arrays. A ValueError for a throat that ends at no pore.
pybind11::dict networkArrays(const Network& network, pybind11::handle owner);

} // namespace eqnet::python

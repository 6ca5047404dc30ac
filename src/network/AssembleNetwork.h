#pragma once

#include <vector>

#include "network/Network.h"

namespace eqnet {

// A finished network from its box, pores and throats, as a network read from
// files is: pore k gets id k + 1; the throats keep their order (throat k gets
// id k + 1), each end a pore id or a reservoir (-1 inlet, 0 outlet). A pore's
// coordination number (asked and achieved) is its throat count, and it is an
// inlet or outlet pore when it has a throat to that reservoir. An end that is
// neither is a RunError naming the throat.
Network assembleNetwork(double lengthX, double lengthY, double lengthZ, std::vector<Pore> pores,
                        const std::vector<Throat>& throats);

} // namespace eqnet

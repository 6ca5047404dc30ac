#pragma once

#include "network/Network.h"

namespace eqnet::reference {

// The connection and assignment phases in their plainest form, with plain
// scans: every pore against every later pore, every throat's key searched
// from position 0 and the walk taken one row at a time. The fast
// phases of the library must give the same network bit for bit.

// Makes the interior throats (what Network::makeInteriorThroats does).
void makeInteriorThroats(Network& network);
// Gives every throat its row (what Network::assignThroatProperties does).
void assignThroatProperties(Network& network);

} // namespace eqnet::reference

#pragma once

#include "network/NetworkGenerator.h"

namespace eqnet::reference {

// The connection and assignment phases in their plainest form, with plain
// scans: every pore against every later pore, every throat's key searched
// from position 0 and the walk taken one row at a time. The fast
// phases of the library must give the same network bit for bit.

// Makes the interior throats (what NetworkGenerator::makeInteriorThroats does).
void makeInteriorThroats(NetworkGenerator& network);
// Gives every throat its row (what NetworkGenerator::assignThroatProperties does).
void assignThroatProperties(NetworkGenerator& network);

} // namespace eqnet::reference

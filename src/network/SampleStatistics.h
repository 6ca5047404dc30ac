#pragma once

#include "input/Statistics.h"
#include "network/Network.h"

namespace eqnet {

// The statistics of a finished network, as a generating run reads them:
// - the box is the network's box;
// - pore row k is pore k (the first numPores entries of `pores`): its
//   coordination number, volume, radius and shape factor, and as length
//   the mean of its own pore-side lengths over all its throats, reservoir
//   throats included (pore1.length where it is pore 1 of the throat,
//   pore2.length where it is pore 2), summed in throat order;
// - a pore without any throat takes the mean pore-side length over every
//   pore end of every throat, summed in throat order; reservoir ends are
//   not pores and give no length. With no pore end at all that length is 0;
// - throat row k is throat k, reservoir throats included: radius, shape
//   factor, total length, length and volume;
// - throat end row k is where throat k sits (ThroatEndRow): for an interior
//   throat its pore1's and pore2's radii, their centre distance and its two
//   side lengths; for a boundary throat its pore's radius, the side (-1
//   inlet, 1 outlet), the distance of the pore's centre from that face
//   (x = 0 or x = lengthX), the pore's side length and the reservoir's.
// Linear in pores plus throats. A throat end that is neither a pore nor a
// reservoir is a RunError naming the throat.
Statistics sampleStatistics(const Network& network);

} // namespace eqnet

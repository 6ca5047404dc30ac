#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/NetworkReader.h"
#include "format/RecordFile.h"
#include "network/Network.h"
#include "network/PhaseObserver.h"

namespace eqnet {

// One of the four network files, opened and past its header: its records
// start at the byte `start`, after `spaceBefore` bytes of white space
// since the header's last field.
struct OpenRecordFile {
    const RecordFile* file = nullptr;
    std::uint64_t start = 0;
    std::size_t spaceBefore = 0;
};

// Reads the records of node1, node2, link1 and link2 (in that order in
// `files`) into `network`, whose pore count and box node1's header gave,
// for link1's header's `throatCount` throats: in pieces of lines, on
// threads at once (link1 and node2 first, then node1, checked against the
// throats, and link2). The network is then the one reading the files in
// order gives (without its pore lists when the options leave them out).
// False when the files hold anything that reading in order does not take
// as it is: then `network` is unfinished, and reading the files in order
// tells the fault (or, for a file this reading leaves to the other, gives
// the network). Shows progress as readNetworkFiles.
bool readNetworkPieces(const std::array<OpenRecordFile, 4>& files, int throatCount, const NetworkReadOptions& options,
                       PhaseObserver& observer, Network& network);

} // namespace eqnet

#pragma once

#include <array>
#include <cstddef>
#include <filesystem>

#include "network/Network.h"
#include "network/PhaseObserver.h"

namespace eqnet {

// How a network is read. Whatever the options, the same files give the
// same network (but for the pore lists left out on request) or the same
// error.
struct NetworkReadOptions {
    // Threads of the reading (0: the cores available).
    unsigned threads = 0;
    // Fill the network's pore lists; without, node1's lists are checked
    // all the same and then dropped (a flow solve needs none of them).
    bool poreLists = true;
    // The files are read in pieces of about this many bytes, on the
    // threads at once.
    std::size_t pieceBytes = std::size_t{1} << 20;
};

// The four files of the network PREFIX: PREFIX_node1.dat, PREFIX_node2.dat,
// PREFIX_link1.dat and PREFIX_link2.dat, in that order. PREFIX may hold a
// folder ("runs/EqBerea").
std::array<std::filesystem::path, 4> networkFilePaths(const std::filesystem::path& prefix);

// Reads the network PREFIX in the four-file format, strictly: one record a
// line, numbers separated by blanks or tabs, lines ended by LF, CRLF or CR;
// blank lines and trailing white space are ignored. The result is filled as
// a finished generated network: numPores, the box, pores with ids 1 to
// numPores (no reservoir records; coordinationNumber and
// achievedCoordination are node1's counts), throats with their reservoir
// ends as -1 (inlet) and 0 (outlet), inletPores and outletPores in id order.
// Pore lengths, size keys and throat keys are not in the files and stay 0.
// Any fault (a missing file, a count that disagrees with the rows, ids out
// of order, lists that disagree with the counts or with the throats, a
// throat that a pore at one of its ends does not list or lists twice, link2's
// ends differing from link1's, an end that is no pore and no reservoir, a
// field that is not a number, a negative radius, length or volume, a shape
// factor of 0 or less, a box length outside 1e-100 to 1e100 m) is a RunError
// naming the file and the line. The files must be regular files (see
// RecordFile for that and for the bounds on what a record may take); header
// counts are checked against the size of their file before they are used.
// The files are read in pieces of lines on the options' threads at once;
// files with a fault are read again record by record in file order, which
// tells the first fault. An observer that wants progress gets the phase
// "reading network": the share of the four files' bytes read, rising to 1
// at the end, always from the calling thread.
Network readNetworkFiles(const std::filesystem::path& prefix, PhaseObserver& observer = silentObserver(),
                         const NetworkReadOptions& options = {});

} // namespace eqnet

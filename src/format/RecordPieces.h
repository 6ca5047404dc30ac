#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/RecordFile.h"

namespace eqnet {

// A stretch of a file's records for one thread: the bytes [begin, end),
// which start at the start of a line (but the first stretch) and end at
// the end of one or of the file, and the ids of the records it should hold:
// firstId, firstId + 1, ... for `count` records.
struct RecordPiece {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    int firstId = 1;
    int count = 0;
};

// Cuts the records of `file` from the byte `start` on into pieces of about
// `pieceBytes` bytes, each after the first starting at the line of a
// record, whose id (its first field) tells the records of the pieces
// before it. A file of `records` records with ids from 1 in order is cut
// so that its pieces hold them all. Nothing when the ids found cannot be
// those of such a file: then the file has a fault, which reading it in
// order reports. The ids are looked up on up to `threads` threads.
std::optional<std::vector<RecordPiece>> recordPieces(const RecordFile& file, std::uint64_t start, int records,
                                                     std::size_t pieceBytes, int threads);

} // namespace eqnet

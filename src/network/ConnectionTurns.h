#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "network/Network.h"

namespace eqnet {

class NearestLaterPores;
class PoreGrid;

// One interior throat to be made: the positions of the pore whose turn made
// it (pore1) and of its neighbour (pore2).
struct PoreJoin {
    std::int32_t pore;
    std::int32_t neighbour;
};

// Takes the turns of the pores at positions 0..count-1 in order: each joins
// the nearest later pores within the search radius that do not overlap it,
// while both have a free connection. `freeConnections` (by position) holds
// the counts at the start, as the pores hold them, and the counts after the
// turns on return (the turns keep their own compact copy); the pores
// themselves are only read. Returns the throats in the order they are made.
// `openAtStart` holds the pores open before the first turn (it is dropped
// once it is of no more use); `beforeTurn` is called with each position
// before its turn.
std::vector<PoreJoin> takeTurns(const std::vector<Pore>& pores, int count, double searchRadius,
                                const NearestLaterPores& lists, std::unique_ptr<PoreGrid> openAtStart,
                                std::vector<int>& freeConnections, int threads,
                                const std::function<void(int position)>& beforeTurn);

} // namespace eqnet

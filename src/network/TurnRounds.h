#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/BoxCells.h"
#include "network/Network.h"

namespace eqnet {

// Cuts the turns of the draws into rounds whose turns can be taken at the
// same time with the result of taking them one after another: a round is
// the first turns still to come (a window of a fixed size: the turns that
// wait, then the next turns of pores with a free connection, since a full
// pore's turn does nothing) less those with an earlier turn of the window
// within twice the search radius, which wait for the next round. Turns of
// one round are then more than two search radii apart, so none reads a pore
// another changes. The rounds depend on the places and the order of turns
// only, not on the threads.
//
// While a round is taken, the window after it is looked at ahead: the turns
// that will wait and the next turns of pores that have a free connection yet
// (a few more than the window needs, as some may be left full by the round)
// are tested against each other on any thread (testAhead); the next window
// is then told from those tests and the pores left full.
class TurnRounds {
public:
    TurnRounds(const Network& network, std::vector<std::size_t> turns, double radius);

    // The turns taken or in the round just given.
    std::size_t taken() const { return next - waiting.size(); }
    // How many threads are worth their wait at the end of each round: about
    // one for every eight turns of a window (a round takes half or more; at
    // 10^6 pores 15 threads on rounds of about 100 turns beat 11).
    int usefulThreads(int threads) const;

    // The turns of the next round (empty at the end), in turn order; the
    // turns looked at ahead are then those of the window after it.
    const std::vector<std::size_t>& nextRound();
    std::size_t aheadCount() const { return ahead.size(); }
    // Whether the next turns are looked at ahead (else only those that wait,
    // and the window tells the rest as it goes, as on one thread).
    void setLookingAhead(bool on) { lookingAhead = on; }
    // Tests the turns [begin, end) looked at ahead against the earlier ones.
    void testAhead(std::size_t begin, std::size_t end);

private:
    // A turn of a window, or looked at ahead: its pore, the coarse cell of
    // the pore, and one past its place in the turns (0: a turn that waits).
    struct Turn {
        std::size_t pore;
        std::size_t cell;
        std::size_t after;
    };
    static constexpr std::size_t recorded = 4; // earlier turns within reach kept by testAhead
    static constexpr std::uint8_t untested = 255;

    void openWindow();
    void lookAhead();
    bool waits(std::size_t k) const;
    void add(const Turn& turn);
    template <typename Visit>
    void forEachEarlierNear(std::size_t k, Visit visit) const;

    const Network& network;
    std::vector<std::size_t> turns;
    double reach;
    BoxCells cells;
    // The turns looked at ahead by coarse cell, in order: a list through
    // laterInCell from firstInCell[cell] (none: `noTurn`) to lastInCell[cell].
    static constexpr std::uint32_t noTurn = 0xffffffffU;
    std::vector<std::uint32_t> firstInCell;
    std::vector<std::uint32_t> lastInCell;
    std::vector<std::uint32_t> laterInCell;
    std::size_t windowSize = 8;
    bool lookingAhead = true;
    std::size_t next = 0; // the turns before it are in a window or were passed over
    std::vector<Turn> ahead;
    std::size_t aheadEnd = 0; // the turns before it have been looked at
    std::vector<std::uint8_t> nearCount; // earlier turns within reach found (above `recorded`: too many)
    std::vector<std::array<std::uint32_t, recorded>> nearTurns;
    std::vector<std::uint8_t> inWindow;
    std::vector<Turn> waiting;
    std::vector<std::size_t> round;
};

} // namespace eqnet

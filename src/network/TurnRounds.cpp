#include "network/TurnRounds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eqnet {

namespace {

constexpr double maxCoarseCellsPerAxis = 256.0;
constexpr std::size_t prefetchAhead = 16; // turns whose pores are asked for before they are read

bool finiteCentre(const Pore& pore)
{
    return std::isfinite(pore.x) && std::isfinite(pore.y) && std::isfinite(pore.z);
}

double distanceBetween(const Pore& a, const Pore& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

} // namespace

TurnRounds::TurnRounds(const Network& networkArg, std::vector<std::size_t> turnsArg, double radius)
    : network(networkArg), turns(std::move(turnsArg)), reach(2.0 * radius),
      cells(network.lengthX, network.lengthY, network.lengthZ, reach, maxCoarseCellsPerAxis),
      firstInCell(cells.cellCount(), noTurn), lastInCell(cells.cellCount(), noTurn)
{
    const double volume = network.lengthX * network.lengthY * network.lengthZ;
    const double ball = 4.0 / 3.0 * 3.141592653589793 * reach * reach * reach;
    const double fit = ball > 0.0 ? std::floor(volume / ball) : 1.0;
    windowSize = static_cast<std::size_t>(std::clamp(std::isfinite(fit) ? fit : 1.0, 8.0, 16384.0));
}

int TurnRounds::usefulThreads(int threads) const
{
    return static_cast<int>(std::clamp<std::size_t>(windowSize / 8, 1, static_cast<std::size_t>(std::max(threads, 1))));
}

const std::vector<std::size_t>& TurnRounds::nextRound()
{
    openWindow();
    round.clear();
    std::vector<Turn> stillWaiting;
    for (std::size_t k = 0; k < ahead.size(); ++k) {
        if (inWindow[k] != 0) {
            if (waits(k)) {
                stillWaiting.push_back({ahead[k].pore, ahead[k].cell, 0});
            } else {
                round.push_back(ahead[k].pore);
            }
        }
    }
    for (const Turn& turn : ahead) {
        firstInCell[turn.cell] = noTurn;
    }
    waiting.swap(stillWaiting);
    lookAhead();
    return round;
}

// The window from the turns looked at ahead: those that wait, then the next
// turns whose pores are still not full until the window is full; when those
// looked at run out, the turns after them.
void TurnRounds::openWindow()
{
    inWindow.assign(ahead.size(), 0);
    std::size_t size = 0;
    std::size_t k = 0;
    for (const Turn& turn : ahead) {
        if (turn.after != 0) {
            __builtin_prefetch(&network.pores[turn.pore].freeConnections); // all asked for at once
        }
    }
    for (; k < ahead.size() && (ahead[k].after == 0 || size < windowSize); ++k) {
        if (ahead[k].after != 0) {
            next = ahead[k].after;
            if (network.pores[ahead[k].pore].freeConnections < 1) {
                continue;
            }
        }
        inWindow[k] = 1;
        ++size;
    }
    if (k < ahead.size() || size >= windowSize) {
        return;
    }
    next = std::max(next, aheadEnd); // the turns passed over when looked at are full still
    while (size < windowSize && next < turns.size()) {
        if (next + prefetchAhead < turns.size()) {
            __builtin_prefetch(&network.pores[turns[next + prefetchAhead]].freeConnections);
        }
        const std::size_t i = turns[next++];
        if (network.pores[i].freeConnections >= 1 && finiteCentre(network.pores[i])) {
            add({i, cells.cellOf(network.pores[i]), next});
            inWindow.push_back(1);
            ++size;
        }
    }
}

// The turns that will wait, then the next turns of pores with a free
// connection, a window's worth and an eighth more.
void TurnRounds::lookAhead()
{
    ahead.clear();
    nearCount.clear();
    laterInCell.clear();
    for (const Turn& turn : waiting) {
        add(turn);
    }
    const std::size_t wanted
        = lookingAhead ? windowSize - std::min(waiting.size(), windowSize) + windowSize / 8 + 8 : 0;
    std::size_t scan = next;
    for (std::size_t found = 0; found < wanted && scan < turns.size();) {
        if (scan + prefetchAhead < turns.size()) {
            __builtin_prefetch(&network.pores[turns[scan + prefetchAhead]].freeConnections);
        }
        const std::size_t i = turns[scan++];
        if (network.pores[i].freeConnections >= 1 && finiteCentre(network.pores[i])) {
            add({i, cells.cellOf(network.pores[i]), scan});
            ++found;
        }
    }
    aheadEnd = scan;
    nearTurns.resize(ahead.size());
}

void TurnRounds::add(const Turn& turn)
{
    const auto k = static_cast<std::uint32_t>(ahead.size());
    if (firstInCell[turn.cell] == noTurn) {
        firstInCell[turn.cell] = k;
    } else {
        laterInCell[lastInCell[turn.cell]] = k;
    }
    lastInCell[turn.cell] = k;
    laterInCell.push_back(noTurn);
    ahead.push_back(turn);
    nearCount.push_back(untested);
}

void TurnRounds::testAhead(std::size_t begin, std::size_t end)
{
    for (std::size_t k = begin; k < std::min(end, ahead.size()); ++k) {
        std::uint8_t count = 0;
        forEachEarlierNear(k, [&](std::uint32_t other) {
            if (count < recorded) {
                nearTurns[k][count] = other;
            }
            ++count;
            return count > recorded; // too many: told anew if need be
        });
        nearCount[k] = count;
    }
}

// Whether turn k of the window has an earlier turn of the window within
// reach: told from the turns testAhead found, or found anew when it found
// too many or did not test turn k.
bool TurnRounds::waits(std::size_t k) const
{
    if (nearCount[k] <= recorded) {
        for (std::size_t n = 0; n < nearCount[k]; ++n) {
            if (inWindow[nearTurns[k][n]] != 0) {
                return true;
            }
        }
        return false;
    }
    bool near = false;
    forEachEarlierNear(k, [&](std::uint32_t other) {
        near = inWindow[other] != 0;
        return near;
    });
    return near;
}

// Calls visit(other) for the turns looked at ahead before turn k within
// reach of it, in the rows of coarse cells the ball meets, until visit
// returns true.
template <typename Visit>
void TurnRounds::forEachEarlierNear(std::size_t k, Visit visit) const
{
    const Pore& pore = network.pores[ahead[k].pore];
    bool done = false;
    cells.forEachRowNear(pore, reach, [&](std::size_t first, std::size_t last) {
        for (std::size_t cell = first; cell <= last && !done; ++cell) {
            for (std::uint32_t other = firstInCell[cell]; other < k; other = laterInCell[other]) {
                // a cell lists its turns in order (noTurn is above all)
                if (distanceBetween(pore, network.pores[ahead[other].pore]) <= reach && visit(other)) {
                    done = true;
                    break;
                }
            }
        }
    });
}

} // namespace eqnet

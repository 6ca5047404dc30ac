#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "network/TurnRounds.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// The rounds as plainly as they are defined: the waiting turns, then the
// next turns of pores with a free connection until the window is full; a
// turn waits when an earlier turn of the window lies within twice the radius.
class PlainRounds {
public:
    PlainRounds(const Network& networkArg, std::vector<std::size_t> turnsArg, std::size_t windowArg, double reachArg)
        : network(networkArg), turns(std::move(turnsArg)), windowSize(windowArg), reach(reachArg)
    {
    }

    std::vector<std::size_t> nextRound()
    {
        std::vector<std::size_t> window;
        window.swap(waiting);
        while (window.size() < windowSize && next < turns.size()) {
            const Pore& pore = network.pores[turns[next]];
            if (pore.freeConnections >= 1 && std::isfinite(pore.x)) {
                window.push_back(turns[next]);
            }
            ++next;
        }
        std::vector<std::size_t> round;
        for (std::size_t k = 0; k < window.size(); ++k) {
            bool near = false;
            for (std::size_t j = 0; j < k && !near; ++j) {
                near = distance(window[j], window[k]) <= reach;
            }
            (near ? waiting : round).push_back(window[k]);
        }
        return round;
    }

private:
    double distance(std::size_t a, std::size_t b) const
    {
        const Pore& p = network.pores[a];
        const Pore& q = network.pores[b];
        return std::sqrt(((q.z - p.z) * (q.z - p.z) + (q.x - p.x) * (q.x - p.x)) + (q.y - p.y) * (q.y - p.y));
    }

    const Network& network;
    std::vector<std::size_t> turns;
    std::size_t windowSize;
    double reach;
    std::size_t next = 0;
    std::vector<std::size_t> waiting;
};

// Random pores (a few without a finite centre), turns in a random order;
// between rounds the round's pores and some others are left full, at times
// most of the turns to come, so that the turns looked at ahead run out; the
// turns looked at ahead are tested in any order, at times not all of them;
// and the same without looking ahead.
TEST(TurnRounds, GiveThePlainRoundsHoweverPoresAreLeftFullBetweenThem)
{
    MersenneTwister generator;
    generator.seedWithWord(11);
    struct Case {
        double radius;
        bool lookingAhead;
    };
    for (const auto [radius, lookingAhead] : {Case{0.06, true}, Case{0.2, true}, Case{0.5, true}, Case{0.06, false}}) {
        Network network;
        network.lengthX = network.lengthY = network.lengthZ = 1.0;
        network.numPores = 4000;
        network.pores.resize(4000);
        for (Pore& pore : network.pores) {
            pore.x = generator.nextUnit(1.2) - 0.1;
            pore.y = generator.nextUnit(1.0);
            pore.z = generator.nextUnit(1.0);
            pore.freeConnections = static_cast<int>(generator.nextWord() % 4);
        }
        network.pores[17].x = std::numeric_limits<double>::quiet_NaN();
        std::vector<std::size_t> turns(4000);
        std::iota(turns.begin(), turns.end(), std::size_t{0});
        for (std::size_t k = turns.size(); k > 1; --k) {
            std::swap(turns[k - 1], turns[generator.nextWord() % k]);
        }
        const double reach = 2.0 * radius;
        const double fit = std::floor(1.0 / (4.0 / 3.0 * 3.141592653589793 * reach * reach * reach));
        TurnRounds rounds(network, turns, radius);
        rounds.setLookingAhead(lookingAhead);
        PlainRounds plain(network, turns, static_cast<std::size_t>(std::clamp(fit, 8.0, 16384.0)), reach);
        for (int count = 0;; ++count) {
            const std::vector<std::size_t> round = rounds.nextRound();
            ASSERT_EQ(round, plain.nextRound())
                << "radius " << radius << " ahead " << lookingAhead << " round " << count;
            if (round.empty()) {
                break;
            }
            std::vector<std::size_t> blocks((rounds.aheadCount() + 6) / 7);
            std::iota(blocks.begin(), blocks.end(), std::size_t{0});
            std::reverse(blocks.begin(), blocks.end());
            for (const std::size_t block : blocks) {
                if (count % 5 != 3 || block % 2 == 0) {
                    rounds.testAhead(block * 7, block * 7 + 7);
                }
            }
            for (const std::size_t i : round) {
                network.pores[i].freeConnections = 0;
                network.pores[generator.nextWord() % 4000].freeConnections -= 1;
            }
            for (std::size_t k = 0; count % 7 == 6 && k < 2000; ++k) {
                network.pores[generator.nextWord() % 4000].freeConnections = 0;
            }
        }
    }
}

} // namespace
} // namespace eqnet

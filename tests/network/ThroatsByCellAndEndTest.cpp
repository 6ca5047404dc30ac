/*
 * Checks the ordering of throats by cell and then by narrower end, widest first, against a plain
 * std::stable_sort of the throat indices. One seeded random network feeds both sides, so a run can
 * be repeated exactly. The expected order is built from small helpers that work out each throat's
 * end and cell directly, and is then compared with the result for one and for four threads, with
 * and without size classes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "NetworkFixtures.h"
#include "network/NetworkGenerator.h"
#include "network/SizeClasses.h"
#include "network/ThroatsByCellAndEnd.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using testing::handMadeNetwork;
using testing::PoreAt;

// 5,000 pores of 3,000 radii (so that the keys take two counting passes),
// some of them -0, +0 and not a number, and 300,000 throats (several
// chunks) between random pores and the reservoirs.
NetworkGenerator manyThroats()
{
    MersenneTwister generator;
    generator.seedWithWord(11);
    std::vector<PoreAt> layout;
    for (int k = 0; k < 5000; ++k) {
        // Picks run from 0 to 3002: 0 gives a radius of 1e-6, 2999 gives 3e-3, and the last three
        // give the special values.
        const std::uint32_t pick = generator.nextWord() % 3003;
        const double radius = pick == 3000 ? -0.0 : pick == 3001 ? 0.0 : pick == 3002 ? NAN : 1e-6 * (1 + pick);
        layout.push_back({0, 0, 0, radius, 4});
    }
    NetworkGenerator network = handMadeNetwork(layout, 1.0);
    const auto ends = static_cast<std::uint32_t>(network.pores.size());
    for (int t = 0; t < 300000; ++t) {
        // Ids start at 1, hence the + 1 after the remainder. Both ends may fall on the same pore.
        const auto pore1 = static_cast<int>(generator.nextWord() % ends) + 1;
        const auto pore2 = static_cast<int>(generator.nextWord() % ends) + 1;
        network.throatLinks.push_back({pore1, pore2, ThroatLink::noRow});
    }
    return network;
}

// The narrower end as the assignment defines it: std::min of the two
// radii, minus infinity when that is not a number.
double narrowerEnd(const NetworkGenerator& network, const ThroatLink& link)
{
    // The order of the arguments matters: std::min returns its first argument when a comparison
    // with NaN fails. So (NaN, 2) gives NaN and ends as minus infinity, while (2, NaN) gives 2.
    const double radius = std::min(network.poreById(link.pore1).radius, network.poreById(link.pore2).radius);
    return radius == radius ? radius : -INFINITY;
}

std::size_t cellOf(const NetworkGenerator& network, const SizeClasses& classes, const ThroatLink& link)
{
    const auto classOf = [&](int id) {
        // The id is tested first because a reservoir takes its class from being one, not from its
        // radius.
        return network.isPoreId(id) ? classes.classOf(network.poreById(id).radius) : SizeClasses::reservoirClass;
    };
    return SizeClasses::cellOf(classOf(link.pore1), classOf(link.pore2));
}

TEST(ThroatsByCellAndEnd, TheOrderOfAStableSortByCellAndEndOnAnyThreadCount)
{
    const NetworkGenerator network = manyThroats();
    std::vector<PoreDataRow> poreRows;
    for (const Pore& pore : network.pores) {
        poreRows.push_back({.coordinationNumber = 4, .radius = pore.radius});
    }
    const SizeClasses classes(poreRows, std::vector<ThroatEndRow>{});
    // The null pointer stands for no classes: all throats then share cell 0 and the end alone
    // decides the order.
    for (const SizeClasses* cells : {static_cast<const SizeClasses*>(nullptr), &classes}) {
        const auto cellAt = [&](std::uint32_t t) {
            return cells == nullptr ? std::size_t{0} : cellOf(network, classes, network.throatLinks[t]);
        };
        std::vector<std::uint32_t> expected(network.throatLinks.size());
        std::iota(expected.begin(), expected.end(), 0u);
        // Throats that tie in cell and end keep rising index order, so exactly one result is
        // right. Minus infinity in place of NaN keeps the comparison a valid ordering and puts
        // those throats last in their cell.
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (cellAt(a) != cellAt(b)) {
                return cellAt(a) < cellAt(b);
            }
            return narrowerEnd(network, network.throatLinks[a]) > narrowerEnd(network, network.throatLinks[b]);
        });
        for (const int threads : {1, 4}) {
            const ThroatsByCellAndEnd ordered = throatsByCellAndEnd(network, cells, threads);
            ASSERT_EQ(ordered.throats, expected) << "threads " << threads;
            const std::size_t cellCount = cells == nullptr ? 1 : SizeClasses::cellCount;
            // The extra entry closes the last cell: a cell's places run from start[cell] up to,
            // but not including, start[cell + 1], and equal bounds mean an empty cell.
            ASSERT_EQ(ordered.start.size(), cellCount + 1);
            for (std::size_t cell = 0; cell < cellCount; ++cell) {
                for (std::size_t k = ordered.start[cell]; k < ordered.start[cell + 1]; ++k) {
                    ASSERT_EQ(cellAt(ordered.throats[k]), cell) << "place " << k;
                }
            }
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // Keys lie parallel to the ordered throats and must turn back into the exact
                // radius; -0 and +0 compare equal here.
                ASSERT_EQ(ordered.endOf(ordered.keys[k]), narrowerEnd(network, network.throatLinks[expected[k]]))
                    << "place " << k;
            }
        }
    }
}

} // namespace
} // namespace eqnet

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "network/PoreLists.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// Each pore's lists as the plain scan makes them: every throat in id order,
// at each of its ends that is a pore.
std::vector<std::vector<std::pair<int, int>>> plainLists(const std::vector<ThroatLink>& links, int pores, int inlet)
{
    std::vector<std::vector<std::pair<int, int>>> lists(static_cast<std::size_t>(pores));
    const auto neighbour = [&](int id) { return id >= 1 && id <= pores ? id : (id == inlet || id == -1 ? -1 : 0); };
    for (std::size_t t = 0; t < links.size(); ++t) {
        const int throat = static_cast<int>(t) + 1;
        for (const auto& [end, other] : {std::pair{links[t].pore1, links[t].pore2}, {links[t].pore2, links[t].pore1}}) {
            if (end >= 1 && end <= pores) {
                lists[static_cast<std::size_t>(end - 1)].push_back({neighbour(other), throat});
            }
        }
    }
    return lists;
}

TEST(PoreLists, OnAnyThreadCountEachListHoldsItsThroatsInIdOrderWithTheirOtherEnds)
{
    // Many throats over few pores, so that the chunks of the threads cut
    // the lists of one pore; ends at both reservoirs (the inlet by its id
    // and by -1) and throats with both ends at one pore.
    constexpr int pores = 3000;
    constexpr int inlet = pores + 1;
    MersenneTwister generator;
    generator.seedWithWord(5u);
    const auto end = [&] {
        const auto draw = static_cast<int>(generator.nextUnit(1.0) * (pores + 30));
        return draw < pores ? draw + 1 : (draw % 3 == 0 ? -1 : inlet + draw % 2);
    };
    std::vector<ThroatLink> links(200000);
    for (ThroatLink& link : links) {
        link.pore1 = end();
        link.pore2 = link.pore1 % 97 == 0 ? link.pore1 : end();
    }
    const auto expected = plainLists(links, pores, inlet);
    for (const int threads : {1, 2, 7}) {
        const PoreLists lists = PoreLists::fromLinks(links, pores, inlet, threads);
        ASSERT_EQ(lists.poreCount(), static_cast<std::size_t>(pores));
        for (std::size_t p = 0; p < expected.size(); ++p) {
            std::vector<std::pair<int, int>> got;
            for (std::size_t k = 0; k < lists.neighboursOf(p).size(); ++k) {
                got.push_back({lists.neighboursOf(p)[k], lists.throatsOf(p)[k]});
            }
            ASSERT_EQ(got, expected[p]) << "pore " << p + 1 << ", " << threads << " threads";
        }
    }
}

} // namespace
} // namespace eqnet

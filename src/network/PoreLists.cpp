/*
 * Builds flat per-pore lists out of a list of throats, as a counting sort with pores as the keys.
 * One pass over the throats counts the entries of each pore, a running sum turns the counts into
 * offsets, and a second pass writes the entries. Both passes go through the same helper with the
 * same end rules, so the second fills exactly the room the first counted. Threads share the output
 * arrays without locks, because each works on its own stretch of pores.
 */
#include "network/PoreLists.h"

#include <algorithm>

#include "base/LargeArrays.h"
#include "base/Parallel.h"

namespace eqnet {

namespace {

// The fewest pores a thread fills the lists of: every thread reads all the
// throats, which small stretches would not repay.
constexpr std::size_t smallestStretch = 1 << 14;

struct ListedEnds {
    int poreCount;
    int inletReservoirId;

    bool isPore(int id) const { return id >= 1 && id <= poreCount; }
    int neighbourId(int id) const
    {
        if (isPore(id)) {
            return id;
        }
        // Pore ids are tested first, so an inlet id within 1 to poreCount would count as a pore.
        return id == inletReservoirId || id == -1 ? -1 : 0;
    }
};

// Calls listed(position, neighbourId, throatId) for every pore end of every
// throat whose pore lies in [low, high), in throat order.
template <typename Listed>
void forEndsIn(const std::vector<ThroatLink>& links, const ListedEnds& ends, std::size_t low, std::size_t high,
               Listed listed)
{
    const auto inStretch = [&](int id) {
        // For id 0 this wraps to a huge position, which is harmless because the result also needs
        // isPore.
        const auto position = static_cast<std::size_t>(id - 1);
        return ends.isPore(id) && position >= low && position < high;
    };
    for (std::size_t t = 0; t < links.size(); ++t) {
        const ThroatLink& link = links[t];
        const int throatId = static_cast<int>(t) + 1;
        if (inStretch(link.pore1)) {
            listed(static_cast<std::size_t>(link.pore1 - 1), ends.neighbourId(link.pore2), throatId);
        }
        // Not an else: a throat with both ends in the stretch is listed twice, even when both ends
        // are the same pore.
        if (inStretch(link.pore2)) {
            listed(static_cast<std::size_t>(link.pore2 - 1), ends.neighbourId(link.pore1), throatId);
        }
    }
}

} // namespace

PoreLists PoreLists::fromLinks(const std::vector<ThroatLink>& links, int poreCount, int inletReservoirId, int threads)
{
    const ListedEnds ends{std::max(poreCount, 0), inletReservoirId};
    const auto count = static_cast<std::size_t>(ends.poreCount);
    PoreLists lists;
    // Counts go one slot up, at p + 1, so that the running sum can work in place and start[0]
    // stays 0.
    lists.start.assign(count + 1, 0);
    const Stretches stretches = stretchesOf(count, threads, smallestStretch);
    const auto eachStretch = [&](auto body) {
        parallelFor(stretches.count, 1, threads, [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                body(k * stretches.size, std::min((k + 1) * stretches.size, count));
            }
        });
    };
    eachStretch([&](std::size_t low, std::size_t high) {
        // The stretch [low, high) writes slots low + 1 to high only, so neighbouring stretches
        // never touch the same counter.
        forEndsIn(links, ends, low, high, [&](std::size_t p, int, int) { ++lists.start[p + 1]; });
    });
    // Lists of 2, 0 and 3 entries stand here as 0, 2, 0, 3 and become the offsets 0, 2, 2, 5.
    for (std::size_t p = 0; p < count; ++p) {
        lists.start[p + 1] += lists.start[p];
    }
    reserveLarge(lists.neighbours, lists.start[count]);
    reserveLarge(lists.throats, lists.start[count]);
    lists.neighbours.resize(lists.start[count]);
    lists.throats.resize(lists.start[count]);
    eachStretch([&](std::size_t low, std::size_t high) {
        // Write cursors for this stretch only, indexed by p - low; start itself must stay
        // unchanged, as it is part of the result.
        std::vector<std::size_t> next(lists.start.begin() + static_cast<std::ptrdiff_t>(low),
                                      lists.start.begin() + static_cast<std::ptrdiff_t>(high));
        forEndsIn(links, ends, low, high, [&](std::size_t p, int neighbourId, int throatId) {
            const std::size_t entry = next[p - low]++;
            lists.neighbours[entry] = neighbourId;
            lists.throats[entry] = throatId;
        });
    });
    return lists;
}

void PoreLists::appendPore(std::span<const int> neighbourIds, std::span<const int> throatIds)
{
    // The spans must not point into these same vectors, since inserting may move their storage.
    neighbours.insert(neighbours.end(), neighbourIds.begin(), neighbourIds.end());
    throats.insert(throats.end(), throatIds.begin(), throatIds.end());
    // The new end is also the start of the next pore. It is taken from neighbours alone, so
    // throatIds of another length would shift the throat lists from here on.
    start.push_back(neighbours.size());
}

} // namespace eqnet

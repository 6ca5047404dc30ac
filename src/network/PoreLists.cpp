#include "network/PoreLists.h"

#include <algorithm>
#include <atomic>

#include "base/LargeArrays.h"
#include "base/Parallel.h"

namespace eqnet {

namespace {

// Throat ends per chunk of the parallel passes.
constexpr std::size_t throatsPerChunk = 1 << 14;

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

// Calls listed(position, neighbourId, throatId) for every pore end of the
// throats [first, last), in throat order.
template <typename Listed>
void forEndsOf(const std::vector<ThroatLink>& links, const ListedEnds& ends, std::size_t first, std::size_t last,
               Listed listed)
{
    for (std::size_t t = first; t < last; ++t) {
        const ThroatLink& link = links[t];
        const int throatId = static_cast<int>(t) + 1;
        if (ends.isPore(link.pore1)) {
            listed(static_cast<std::size_t>(link.pore1 - 1), ends.neighbourId(link.pore2), throatId);
        }
        if (ends.isPore(link.pore2)) {
            listed(static_cast<std::size_t>(link.pore2 - 1), ends.neighbourId(link.pore1), throatId);
        }
    }
}

// Entries [first, last) of the two lists in throat id order. Only equal
// entries (both ends of a throat at the pore) share a throat id.
void sortByThroat(int* neighbours, int* throats, std::size_t first, std::size_t last)
{
    for (std::size_t k = first + 1; k < last; ++k) {
        const int throat = throats[k];
        const int neighbour = neighbours[k];
        std::size_t slot = k;
        for (; slot > first && throats[slot - 1] > throat; --slot) {
            throats[slot] = throats[slot - 1];
            neighbours[slot] = neighbours[slot - 1];
        }
        throats[slot] = throat;
        neighbours[slot] = neighbour;
    }
}

} // namespace

PoreLists PoreLists::fromLinks(const std::vector<ThroatLink>& links, int poreCount, int inletReservoirId, int threads)
{
    const ListedEnds ends{std::max(poreCount, 0), inletReservoirId};
    const auto count = static_cast<std::size_t>(ends.poreCount);
    PoreLists lists;
    reserveLargeOnThreads(lists.start, count + 1, threads);
    lists.start.assign(count + 1, 0);
    const bool onThreads = parallelWorkers(links.size(), throatsPerChunk, threads) > 1;
    // On threads the throats are shared out in chunks, the ends counted and
    // placed with atomic steps, then each list is put in throat order.
    const auto eachChunk = [&](auto listed) {
        if (!onThreads) {
            forEndsOf(links, ends, 0, links.size(), listed);
            return;
        }
        parallelFor(links.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t first, std::size_t last) {
            forEndsOf(links, ends, first, last, listed);
        });
    };
    // The count so far at `slot`, raised by one.
    const auto takeOne = [onThreads](std::size_t& slot) {
        return onThreads ? std::atomic_ref<std::size_t>(slot).fetch_add(1, std::memory_order_relaxed) : slot++;
    };
    eachChunk([&](std::size_t p, int, int) { takeOne(lists.start[p + 1]); });
    for (std::size_t p = 0; p < count; ++p) {
        lists.start[p + 1] += lists.start[p];
    }
    reserveLargeOnThreads(lists.neighbours, lists.start[count], threads);
    reserveLargeOnThreads(lists.throats, lists.start[count], threads);
    lists.neighbours.resize(lists.start[count]);
    lists.throats.resize(lists.start[count]);
    std::vector<std::size_t> next;
    reserveLargeOnThreads(next, count, threads);
    next.assign(lists.start.begin(), lists.start.end() - 1);
    eachChunk([&](std::size_t p, int neighbourId, int throatId) {
        const std::size_t entry = takeOne(next[p]);
        lists.neighbours[entry] = neighbourId;
        lists.throats[entry] = throatId;
    });
    if (onThreads) {
        parallelFor(count, throatsPerChunk, threads, [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                sortByThroat(lists.neighbours.data(), lists.throats.data(), lists.start[p], lists.start[p + 1]);
            }
        });
    }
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

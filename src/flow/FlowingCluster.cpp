#include "flow/FlowingCluster.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

// Whether `id` names a pore marked flowing (0 or more in `unknownOfPore`).
bool isFlowingPore(const Network& network, const std::vector<int>& unknownOfPore, int id)
{
    return endKind(network, id) == EndKind::pore && unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
}

// The neighbours of the pores through the interior throats, as compressed
// lists: pore p's (0-based) are neighbours[first[p] .. first[p + 1]).
struct NeighbourLists {
    std::vector<std::int64_t> first;
    std::vector<int> neighbours;
};

// Throats and pores are taken in pieces of this many, whatever the thread
// count.
constexpr std::size_t itemsPerPiece = 16384;

// The root of pore `k`'s set: the lowest pore of it once every union is
// made, as a set's root is linked only to a lower one.
int rootOf(std::vector<int>& parent, int k)
{
    for (;;) {
        std::atomic_ref<int> link(parent[static_cast<std::size_t>(k)]);
        int up = link.load(std::memory_order_relaxed);
        if (up == k) {
            return k;
        }
        const int upper = std::atomic_ref<int>(parent[static_cast<std::size_t>(up)]).load(std::memory_order_relaxed);
        if (upper != up) {
            link.compare_exchange_weak(up, upper, std::memory_order_relaxed); // path halving
        }
        k = upper;
    }
}

// Joins the sets of pores a and b, on any thread at the same time as others.
void unite(std::vector<int>& parent, int a, int b)
{
    for (;;) {
        a = rootOf(parent, a);
        b = rootOf(parent, b);
        if (a == b) {
            return;
        }
        if (a < b) {
            std::swap(a, b);
        }
        int expected = a;
        if (std::atomic_ref<int>(parent[static_cast<std::size_t>(a)])
                .compare_exchange_strong(expected, b, std::memory_order_relaxed)) {
            return;
        }
    }
}

// What two passes over the throats give: the sets of pores joined by
// interior throats (the same sets whatever the order of the unions), the
// lists of each pore's interior throats (in any order), the sets that touch
// the inlet (bit 1) and the outlet (bit 2), by root, and the pores with a
// throat to the inlet.
struct JoinedPores {
    std::vector<int> parent;
    NeighbourLists lists;
    std::vector<std::uint8_t> touches;
    std::vector<char> atInlet;
};

void uniteAndCount(const Network& network, JoinedPores& joined, int threads)
{
    const std::size_t poreCount = joined.parent.size();
    parallelFor(poreCount, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            joined.parent[k] = static_cast<int>(k);
        }
    });
    std::vector<std::int64_t>& first = joined.lists.first;
    auto count = [&](int id) {
        std::atomic_ref<std::int64_t>(first[static_cast<std::size_t>(id)]).fetch_add(1, std::memory_order_relaxed);
    };
    parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t t = begin; t < end; ++t) {
                        const ThroatLink& link = network.throatLinks[t];
                        if (network.isPoreId(link.pore1) && network.isPoreId(link.pore2)) {
                            unite(joined.parent, link.pore1 - 1, link.pore2 - 1);
                            count(link.pore1);
                            count(link.pore2);
                        }
                    }
                });
    for (std::size_t k = 0; k < poreCount; ++k) {
        first[k + 1] += first[k];
    }
}

void placeAndTouch(const Network& network, JoinedPores& joined, int threads)
{
    std::vector<std::int64_t> next;
    fillLarge(next, joined.parent.size(), std::int64_t{0}, threads);
    std::copy(joined.lists.first.begin(), joined.lists.first.end() - 1, next.begin());
    auto place = [&](int id, std::size_t t) {
        const std::int64_t at = std::atomic_ref<std::int64_t>(next[static_cast<std::size_t>(id - 1)])
                                    .fetch_add(1, std::memory_order_relaxed);
        joined.lists.neighbours[static_cast<std::size_t>(at)] = static_cast<int>(t);
    };
    parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t t = begin; t < end; ++t) {
                        const ThroatLink& link = network.throatLinks[t];
                        const bool first = network.isPoreId(link.pore1);
                        const bool second = network.isPoreId(link.pore2);
                        if (first && second) {
                            place(link.pore1, t);
                            place(link.pore2, t);
                            continue;
                        }
                        const EndKind other = endKind(network, first ? link.pore2 : link.pore1);
                        if ((first || second) && (other == EndKind::inlet || other == EndKind::outlet)) {
                            const int pore = (first ? link.pore1 : link.pore2) - 1;
                            const auto root = static_cast<std::size_t>(rootOf(joined.parent, pore));
                            std::atomic_ref<std::uint8_t>(joined.touches[root])
                                .fetch_or(other == EndKind::inlet ? 1u : 2u, std::memory_order_relaxed);
                            if (other == EndKind::inlet) {
                                std::atomic_ref<char>(joined.atInlet[static_cast<std::size_t>(pore)])
                                    .store(1, std::memory_order_relaxed);
                            }
                        }
                    }
                });
}

JoinedPores joinPores(const Network& network, int threads)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    JoinedPores joined;
    fillLarge(joined.parent, poreCount, 0, threads);
    fillLarge(joined.lists.first, poreCount + 1, std::int64_t{0}, threads);
    uniteAndCount(network, joined, threads);
    fillLarge(joined.lists.neighbours, static_cast<std::size_t>(joined.lists.first[poreCount]), 0, threads);
    fillLarge(joined.touches, poreCount, std::uint8_t{0}, threads);
    fillLarge(joined.atInlet, poreCount, char{0}, threads);
    placeAndTouch(network, joined, threads);
    return joined;
}

// Marks the pores of the clusters that join the inlet to the outlet 0 in
// `unknownOfPore`, the others -1.
void markSpanningClusters(JoinedPores& joined, std::vector<int>& unknownOfPore, int threads)
{
    fillLarge(unknownOfPore, joined.parent.size(), -1, threads);
    parallelFor(unknownOfPore.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (joined.touches[static_cast<std::size_t>(rootOf(joined.parent, static_cast<int>(k)))] == 3) {
                unknownOfPore[k] = 0;
            }
        }
    });
}

// Sorts each flowing pore's list of throats (placed in any order on
// threads) into throat order, then puts the pore at each throat's other end
// in its place: the lists a pass over the throats in order would give. The
// lists of the pores left out are not read again.
void throatsToNeighbours(const Network& network, const std::vector<int>& unknownOfPore, NeighbourLists& lists,
                         int threads)
{
    parallelFor(unknownOfPore.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t pore = begin; pore < end; ++pore) {
            if (unknownOfPore[pore] < 0) {
                continue;
            }
            int* const listBegin = lists.neighbours.data() + lists.first[pore];
            int* const listEnd = lists.neighbours.data() + lists.first[pore + 1];
            std::sort(listBegin, listEnd);
            for (int* entry = listBegin; entry != listEnd; ++entry) {
                const ThroatLink& link = network.throatLinks[static_cast<std::size_t>(*entry)];
                *entry = static_cast<std::size_t>(link.pore1 - 1) == pore ? link.pore2 - 1 : link.pore1 - 1;
            }
        }
    });
}

// Frontiers smaller than this are taken on the calling thread alone.
constexpr std::size_t smallestFrontierOnThreads = 2048;
// Frontier pores per piece of a step on threads.
constexpr std::size_t frontierPerPiece = 512;

// A breadth-first numbering that gives the order of the plain queue
// whatever the thread count: each level is found from the one before, a
// pore of the next level taken by the first pore of the level before that
// lists it (the lowest claim: the place of that pore in its level), in that
// pore's list order.
class BreadthFirst {
public:
    BreadthFirst(const NeighbourLists& neighbourLists, std::vector<int>& state, int threadCount)
        : lists(neighbourLists), queued(state), threads(threadCount)
    {
        fillLarge(claims, state.size(), unclaimed, threads);
        reserveLarge(order, state.size());
        populateOnThreads(order.data(), state.size() * sizeof(int), threads);
    }
    // A pore of the first level (marked 0 in `state`, as every pore to number).
    void start(std::size_t pore)
    {
        if (queued[pore] == 0) {
            queued[pore] = 1;
            order.push_back(static_cast<int>(pore));
        }
    }
    // The pores in the order of the queue.
    std::vector<int> run();

private:
    static constexpr std::uint32_t unclaimed = ~std::uint32_t{0};
    std::span<const int> neighboursOf(int pore) const
    {
        const auto k = static_cast<std::size_t>(pore);
        return {lists.neighbours.data() + lists.first[k], lists.neighbours.data() + lists.first[k + 1]};
    }
    void levelAlone(std::size_t begin, std::size_t end);
    void levelOnThreads(std::size_t begin, std::size_t end);

    const NeighbourLists& lists;
    std::vector<int>& queued; // 0 to number, 1 queued, -1 left out
    int threads;
    // The lowest place in the level that lists each pore not queued yet.
    std::vector<std::uint32_t> claims;
    std::vector<int> order;
    std::vector<std::vector<int>> found; // by piece of a level
};

void BreadthFirst::levelAlone(std::size_t begin, std::size_t end)
{
    for (std::size_t k = begin; k < end; ++k) {
        for (const int next : neighboursOf(order[k])) {
            const auto pore = static_cast<std::size_t>(next);
            if (queued[pore] == 0) {
                queued[pore] = 1;
                order.push_back(next);
            }
        }
    }
}

void BreadthFirst::levelOnThreads(std::size_t begin, std::size_t end)
{
    const std::size_t count = end - begin;
    parallelFor(count, frontierPerPiece, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            const auto claim = static_cast<std::uint32_t>(k);
            for (const int next : neighboursOf(order[begin + k])) {
                // Pores queued in earlier levels are not claimed again (no
                // pore is queued while the claims are made).
                if (queued[static_cast<std::size_t>(next)] != 0) {
                    continue;
                }
                std::atomic_ref<std::uint32_t> held(claims[static_cast<std::size_t>(next)]);
                std::uint32_t seen = held.load(std::memory_order_relaxed);
                while (claim < seen && !held.compare_exchange_weak(seen, claim, std::memory_order_relaxed)) { }
            }
        }
    });
    found.resize(std::max(found.size(), (count + frontierPerPiece - 1) / frontierPerPiece));
    parallelFor(count, frontierPerPiece, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        std::vector<int>& mine = found[first / frontierPerPiece]; // empty, kept from level to level
        for (std::size_t k = first; k < last; ++k) {
            for (const int next : neighboursOf(order[begin + k])) {
                const auto pore = static_cast<std::size_t>(next);
                // Only the claiming pore marks its pores here (a claim left
                // from an earlier level is on a pore queued then).
                if (claims[pore] == static_cast<std::uint32_t>(k) && queued[pore] == 0) {
                    queued[pore] = 1;
                    mine.push_back(next);
                }
            }
        }
    });
    for (std::vector<int>& mine : found) {
        order.insert(order.end(), mine.begin(), mine.end());
        mine.clear();
    }
}

std::vector<int> BreadthFirst::run()
{
    for (std::size_t begin = 0; begin < order.size();) {
        const std::size_t end = order.size();
        if (end - begin < smallestFrontierOnThreads || threads <= 1) {
            levelAlone(begin, end);
        } else {
            levelOnThreads(begin, end);
        }
        begin = end;
    }
    return std::move(order);
}

// Numbers the flowing pores (marked 0 in `unknownOfPore`, the others -1)
// breadth first through the interior throats, starting from the pores with
// a throat to the inlet in id order. Every flowing pore is reached, as its
// cluster touches the inlet.
int numberBreadthFirst(const Network& network, JoinedPores& joined, std::vector<int>& unknownOfPore, int threads)
{
    throatsToNeighbours(network, unknownOfPore, joined.lists, threads);
    std::vector<int> order;
    {
        BreadthFirst search(joined.lists, unknownOfPore, threads);
        for (std::size_t pore = 0; pore < unknownOfPore.size(); ++pore) {
            if (joined.atInlet[pore] != 0) {
                search.start(pore);
            }
        }
        order = search.run();
    }
    parallelFor(order.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            unknownOfPore[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
        }
    });
    return static_cast<int>(order.size());
}

// Counts the flowing and the left-out throats: those of a flowing pore or
// between the two reservoirs flow.
void countThroats(const Network& network, FlowingCluster& flowing, int threads)
{
    auto flowingEnd = [&](int id) { return isFlowingPore(network, flowing.unknownOfPore, id); };
    const std::size_t count = network.throatLinks.size();
    std::vector<std::int64_t> flowingOfPiece((count + itemsPerPiece - 1) / itemsPerPiece, 0);
    parallelFor(count, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::int64_t inPiece = 0;
        for (std::size_t t = begin; t < end; ++t) {
            const ThroatLink& link = network.throatLinks[t];
            const EndKind kind1 = endKind(network, link.pore1);
            const EndKind kind2 = endKind(network, link.pore2);
            const bool betweenReservoirs = (kind1 == EndKind::inlet && kind2 == EndKind::outlet)
                || (kind1 == EndKind::outlet && kind2 == EndKind::inlet);
            if (betweenReservoirs || flowingEnd(link.pore1) || flowingEnd(link.pore2)) {
                ++inPiece;
            }
        }
        flowingOfPiece[begin / itemsPerPiece] = inPiece;
    });
    for (const std::int64_t inPiece : flowingOfPiece) {
        flowing.flowingThroats += inPiece;
    }
    flowing.leftOutThroats = static_cast<std::int64_t>(count) - flowing.flowingThroats;
}

} // namespace

FlowingCluster findFlowingCluster(const Network& network, int threads)
{
    FlowingCluster flowing;
    {
        JoinedPores joined = joinPores(network, threads);
        markSpanningClusters(joined, flowing.unknownOfPore, threads);
        flowing.unknowns = numberBreadthFirst(network, joined, flowing.unknownOfPore, threads);
    }
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(flowing.unknownOfPore.size()) - flowing.flowingPores;
    countThroats(network, flowing, threads);
    return flowing;
}

} // namespace eqnet

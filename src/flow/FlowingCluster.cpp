#include "flow/FlowingCluster.h"

#include <algorithm>
#include <atomic>

#include "base/Parallel.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

// Whether `id` names a pore marked flowing (0 or more in `unknownOfPore`).
bool isFlowingPore(const Network& network, const std::vector<int>& unknownOfPore, int id)
{
    return endKind(network, id) == EndKind::pore && unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
}

// The neighbours of the flowing pores through the interior throats, as
// compressed lists: pore p's (0-based) are neighbours[first[p] .. first[p + 1]).
struct NeighbourLists {
    std::vector<std::int64_t> first;
    std::vector<int> neighbours;
};

// Throats and pores are taken in pieces of this many, whatever the thread
// count.
constexpr std::size_t itemsPerPiece = 16384;

// Sorts each pore's list of throats (built in any order on threads) into
// throat order, then puts the pore at each throat's other end in its place:
// the lists a pass over the throats in order would give.
void throatsToNeighbours(const Network& network, NeighbourLists& lists, int threads)
{
    const std::size_t poreCount = lists.first.size() - 1;
    parallelFor(poreCount, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t pore = begin; pore < end; ++pore) {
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

NeighbourLists flowingNeighbours(const Network& network, const std::vector<int>& unknownOfPore, int threads)
{
    const std::size_t poreCount = unknownOfPore.size();
    auto joinsFlowing = [&](const ThroatLink& link) {
        return isFlowingPore(network, unknownOfPore, link.pore1) && isFlowingPore(network, unknownOfPore, link.pore2);
    };
    auto forEachJoining = [&](auto&& take) {
        parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                    [&](std::size_t, std::size_t begin, std::size_t end) {
                        for (std::size_t t = begin; t < end; ++t) {
                            const ThroatLink& link = network.throatLinks[t];
                            if (joinsFlowing(link)) {
                                take(link.pore1, t);
                                take(link.pore2, t);
                            }
                        }
                    });
    };
    NeighbourLists lists;
    std::vector<std::int64_t>& first = lists.first;
    first.assign(poreCount + 1, 0);
    forEachJoining([&](int id, std::size_t) {
        std::atomic_ref<std::int64_t>(first[static_cast<std::size_t>(id)]).fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t k = 0; k < poreCount; ++k) {
        first[k + 1] += first[k];
    }
    lists.neighbours.resize(static_cast<std::size_t>(first[poreCount]));
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    forEachJoining([&](int id, std::size_t t) {
        const std::int64_t at = std::atomic_ref<std::int64_t>(next[static_cast<std::size_t>(id - 1)])
                                    .fetch_add(1, std::memory_order_relaxed);
        lists.neighbours[static_cast<std::size_t>(at)] = static_cast<int>(t);
    });
    throatsToNeighbours(network, lists, threads);
    return lists;
}

// 1 for each flowing pore (0-based) with a throat to the inlet, else 0.
std::vector<char> flowingPoresAtInlet(const Network& network, const std::vector<int>& unknownOfPore, int threads)
{
    auto flowingPore = [&](int id) { return isFlowingPore(network, unknownOfPore, id); };
    std::vector<char> atInlet(unknownOfPore.size(), 0);
    auto mark = [&](int id) {
        std::atomic_ref<char>(atInlet[static_cast<std::size_t>(id - 1)]).store(1, std::memory_order_relaxed);
    };
    parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t t = begin; t < end; ++t) {
                        const ThroatLink& link = network.throatLinks[t];
                        const EndKind kind1 = endKind(network, link.pore1);
                        const EndKind kind2 = endKind(network, link.pore2);
                        if (kind1 == EndKind::inlet && flowingPore(link.pore2)) {
                            mark(link.pore2);
                        } else if (kind2 == EndKind::inlet && flowingPore(link.pore1)) {
                            mark(link.pore1);
                        }
                    }
                });
    return atInlet;
}

// Numbers the flowing pores (marked 0 in `unknownOfPore`, the others -1)
// breadth first through the interior throats, starting from the pores with
// a throat to the inlet in id order. Every flowing pore is reached, as its
// cluster touches the inlet.
int numberBreadthFirst(const Network& network, std::vector<int>& unknownOfPore, int threads)
{
    const std::size_t poreCount = unknownOfPore.size();
    const NeighbourLists lists = flowingNeighbours(network, unknownOfPore, threads);
    std::vector<int> order;
    order.reserve(poreCount);
    auto visit = [&](std::size_t pore) {
        if (unknownOfPore[pore] == 0) {
            unknownOfPore[pore] = 1; // queued
            order.push_back(static_cast<int>(pore));
        }
    };
    {
        const std::vector<char> atInlet = flowingPoresAtInlet(network, unknownOfPore, threads);
        for (std::size_t pore = 0; pore < poreCount; ++pore) {
            if (atInlet[pore] != 0) {
                visit(pore);
            }
        }
    }
    for (std::size_t head = 0; head < order.size(); ++head) {
        const auto pore = static_cast<std::size_t>(order[head]);
        for (std::int64_t k = lists.first[pore]; k < lists.first[pore + 1]; ++k) {
            visit(static_cast<std::size_t>(lists.neighbours[static_cast<std::size_t>(k)]));
        }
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
        const Clusters clusters = findClusters(network);
        flowing.unknownOfPore.assign(clusters.ofPore.size(), -1);
        parallelFor(clusters.ofPore.size(), itemsPerPiece, threads,
                    [&](std::size_t, std::size_t begin, std::size_t end) {
                        for (std::size_t k = begin; k < end; ++k) {
                            if (clusters.spans(clusters.ofPore[k])) {
                                flowing.unknownOfPore[k] = 0;
                            }
                        }
                    });
    }
    flowing.unknowns = numberBreadthFirst(network, flowing.unknownOfPore, threads);
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(flowing.unknownOfPore.size()) - flowing.flowingPores;
    countThroats(network, flowing, threads);
    return flowing;
}

} // namespace eqnet

/*
 * Picks out the pores whose cluster joins inlet to outlet, numbers them as the unknowns of the
 * solve, and counts the throats that carry flow. One vector, unknownOfPore, holds the state
 * throughout: -1 is left out, and 0 or more is flowing. Flowing pores are first marked 0, then 1
 * once queued, and at the end get their index. Numbering breadth first gives joined pores nearby
 * indices, which keeps the matrix entries near the diagonal.
 */
#include "flow/FlowingCluster.h"

#include "network/Connectivity.h"

namespace eqnet {

namespace {

// Whether `id` names a pore marked flowing (0 or more in `unknownOfPore`).
bool isFlowingPore(const Network& network, const std::vector<int>& unknownOfPore, int id)
{
    // The kind is tested first because the reservoir ids 0 and -1 would index before the start of
    // the vector.
    return endKind(network, id) == EndKind::pore && unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
}

// The neighbours of the flowing pores through the interior throats, as
// compressed lists: pore p's (0-based) are neighbours[first[p] .. first[p + 1]).
struct NeighbourLists {
    std::vector<std::int64_t> first;
    std::vector<int> neighbours;
};

// Counts the neighbours, turns the counts into offsets, then fills the lists in a second pass. A
// throat is entered from both of its ends, and two throats between the same pores give repeated
// neighbours, which the search passes over.
NeighbourLists flowingNeighbours(const Network& network, const std::vector<int>& unknownOfPore)
{
    const std::size_t poreCount = unknownOfPore.size();
    auto flowingPore = [&](int id) { return isFlowingPore(network, unknownOfPore, id); };
    NeighbourLists lists;
    std::vector<std::int64_t>& first = lists.first;
    first.assign(poreCount + 1, 0);
    for (const ThroatLink& link : network.throatLinks) {
        if (flowingPore(link.pore1) && flowingPore(link.pore2)) {
            // Ids start at 1, so slot `id` lies one past the pore's own index, where the running
            // sum below needs the count.
            ++first[static_cast<std::size_t>(link.pore1)];
            ++first[static_cast<std::size_t>(link.pore2)];
        }
    }
    // Throats 1-2 and 2-3 give the counts 0, 1, 2, 1, which sum to 0, 1, 3, 4: the middle pore
    // owns entries 1 and 2.
    for (std::size_t k = 0; k < poreCount; ++k) {
        first[k + 1] += first[k];
    }
    std::vector<int>& neighbours = lists.neighbours;
    neighbours.resize(static_cast<std::size_t>(first[poreCount]));
    // A separate write position per pore, so that `first` keeps the list starts.
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    for (const ThroatLink& link : network.throatLinks) {
        // This must be the same test as in the counting pass, or entries would spill into the next
        // pore's list.
        if (flowingPore(link.pore1) && flowingPore(link.pore2)) {
            neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(link.pore1 - 1)]++)] = link.pore2 - 1;
            neighbours[static_cast<std::size_t>(next[static_cast<std::size_t>(link.pore2 - 1)]++)] = link.pore1 - 1;
        }
    }
    return lists;
}

// 1 for each flowing pore (0-based) with a throat to the inlet, else 0.
std::vector<char> flowingPoresAtInlet(const Network& network, const std::vector<int>& unknownOfPore)
{
    auto flowingPore = [&](int id) { return isFlowingPore(network, unknownOfPore, id); };
    std::vector<char> atInlet(unknownOfPore.size(), 0);
    for (const ThroatLink& link : network.throatLinks) {
        const EndKind kind1 = endKind(network, link.pore1);
        const EndKind kind2 = endKind(network, link.pore2);
        // The reservoir may be at either end of the throat, so both orders are tried.
        if (kind1 == EndKind::inlet && flowingPore(link.pore2)) {
            atInlet[static_cast<std::size_t>(link.pore2 - 1)] = 1;
        } else if (kind2 == EndKind::inlet && flowingPore(link.pore1)) {
            atInlet[static_cast<std::size_t>(link.pore1 - 1)] = 1;
        }
    }
    return atInlet;
}

// Numbers the flowing pores (marked 0 in `unknownOfPore`, the others -1)
// breadth first through the interior throats, starting from the pores with
// a throat to the inlet in id order. Every flowing pore is reached, as its
// cluster touches the inlet.
int numberBreadthFirst(const Network& network, std::vector<int>& unknownOfPore)
{
    const std::size_t poreCount = unknownOfPore.size();
    const NeighbourLists lists = flowingNeighbours(network, unknownOfPore);
    std::vector<int> order;
    order.reserve(poreCount);
    // Going from 0 to 1 lets a pore into the queue once at most, and pores at -1 never enter it.
    auto visit = [&](std::size_t pore) {
        if (unknownOfPore[pore] == 0) {
            unknownOfPore[pore] = 1; // queued
            order.push_back(static_cast<int>(pore));
        }
    };
    {
        // The inner block frees these marks before the search begins.
        const std::vector<char> atInlet = flowingPoresAtInlet(network, unknownOfPore);
        for (std::size_t pore = 0; pore < poreCount; ++pore) {
            if (atInlet[pore] != 0) {
                visit(pore);
            }
        }
    }
    // `order` is both the queue and the result: it grows while it is read, and nothing is taken
    // off. The loop therefore goes by index and reads the size afresh at each step.
    for (std::size_t head = 0; head < order.size(); ++head) {
        const auto pore = static_cast<std::size_t>(order[head]);
        for (std::int64_t k = lists.first[pore]; k < lists.first[pore + 1]; ++k) {
            visit(static_cast<std::size_t>(lists.neighbours[static_cast<std::size_t>(k)]));
        }
    }
    // The indices are written after the search, since visit still needs the marks 0 and 1 until
    // then. For pores 1-2-3 in a chain with pore 3 at the inlet, the order is 2, 1, 0 and pore 3
    // becomes unknown 0.
    for (std::size_t k = 0; k < order.size(); ++k) {
        unknownOfPore[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    }
    return static_cast<int>(order.size());
}

} // namespace

FlowingCluster findFlowingCluster(const Network& network)
{
    FlowingCluster flowing;
    {
        // The cluster labels are needed just for the marking, so the block frees them before the
        // neighbour lists take memory.
        const Clusters clusters = findClusters(network);
        flowing.unknownOfPore.assign(clusters.ofPore.size(), -1);
        for (std::size_t k = 0; k < clusters.ofPore.size(); ++k) {
            if (clusters.spans(clusters.ofPore[k])) {
                flowing.unknownOfPore[k] = 0;
            }
        }
    }
    // From here on the entries are final indices. The tests below ask for 0 or more, so they hold
    // for marks and indices alike.
    flowing.unknowns = numberBreadthFirst(network, flowing.unknownOfPore);
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(flowing.unknownOfPore.size()) - flowing.flowingPores;

    auto flowingEnd = [&](int id) {
        const EndKind kind = endKind(network, id);
        return kind == EndKind::pore && flowing.unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
    };
    for (const ThroatLink& link : network.throatLinks) {
        const EndKind kind1 = endKind(network, link.pore1);
        const EndKind kind2 = endKind(network, link.pore2);
        // Such a throat carries flow without touching a pore, so flows() can be true with no
        // unknowns at all.
        const bool betweenReservoirs = (kind1 == EndKind::inlet && kind2 == EndKind::outlet)
            || (kind1 == EndKind::outlet && kind2 == EndKind::inlet);
        // One flowing end is enough: the other is then a pore of the same cluster or a reservoir.
        if (betweenReservoirs || flowingEnd(link.pore1) || flowingEnd(link.pore2)) {
            ++flowing.flowingThroats;
        } else {
            ++flowing.leftOutThroats;
        }
    }
    return flowing;
}

} // namespace eqnet

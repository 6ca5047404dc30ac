#include "flow/DrainageInvasion.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <span>
#include <utility>

#include "network/Connectivity.h"
#include "network/DisjointSets.h"

namespace eqnet {

namespace {

struct Filling {
    std::vector<int> elements;
    std::vector<double> pressures; // the pressure each was reached at (not yet the running maximum)
};

// The order spends most of its time waiting for memory at random places:
// the neighbour list of each element it fills and what it reads of each
// neighbour. Loads are asked for ahead, where the element to come is
// known (the queue's top), so that they overlap the work on the one before.
void loadAhead(const void* place)
{
    __builtin_prefetch(place);
}

// The order without trapping: every element reached, in the order of a
// priority queue of the pressures at which oil can reach them (ties by
// element). Oil reaches a throat next to the inlet or an oil-filled pore at
// the throat's entry pressure, and a pore through an oil-filled throat at
// the larger of the pore's entry and the throat's neck pressure.
Filling fillOrder(const ElementGraph& graph, const std::vector<double>& entryPressure,
                  const std::vector<double>& neckPressure, double maxPressure)
{
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    std::vector<double> best(graph.size(), INFINITY);
    std::vector<char> filled(graph.size(), 0);
    auto offer = [&](std::size_t element, double pressure) {
        if (filled[element] == 0 && pressure < best[element] && pressure <= maxPressure) {
            best[element] = pressure;
            queue.emplace(pressure, static_cast<int>(element));
        }
    };
    for (std::size_t t = 0; t < graph.throats; ++t) {
        if (graph.atInlet[t] != 0) {
            offer(graph.pores + t, entryPressure[graph.pores + t]);
        }
    }
    Filling filling;
    while (!queue.empty()) {
        const auto [pressure, id] = queue.top();
        queue.pop();
        if (!queue.empty()) {
            loadAhead(&graph.first[static_cast<std::size_t>(queue.top().second)]);
            loadAhead(&filled[static_cast<std::size_t>(queue.top().second)]);
        }
        const auto element = static_cast<std::size_t>(id);
        if (filled[element] != 0) {
            continue; // reached earlier at a lower pressure
        }
        filled[element] = 1;
        filling.elements.push_back(id);
        filling.pressures.push_back(pressure);
        const double neck = element >= graph.pores ? neckPressure[element - graph.pores] : 0.0;
        const std::span<const int> next(graph.neighbours.data() + graph.first[element],
                                        static_cast<std::size_t>(graph.first[element + 1] - graph.first[element]));
        for (const int other : next) {
            loadAhead(&entryPressure[static_cast<std::size_t>(other)]);
            loadAhead(&best[static_cast<std::size_t>(other)]);
            loadAhead(&filled[static_cast<std::size_t>(other)]);
        }
        for (const int neighbour : next) {
            const auto other = static_cast<std::size_t>(neighbour);
            if (std::isfinite(entryPressure[other])) {
                offer(other, std::max(entryPressure[other], neck));
            }
        }
        if (!queue.empty()) {
            loadAhead(graph.neighbours.data() + graph.first[static_cast<std::size_t>(queue.top().second)]);
        }
    }
    return filling;
}

// Joins an element that holds water to its neighbours that do, and a
// throat at the outlet to the outlet (the last node).
void joinWater(const ElementGraph& graph, const std::vector<char>& holdsWater, std::size_t element, DisjointSets& water)
{
    for (std::int64_t k = graph.first[element]; k < graph.first[element + 1]; ++k) {
        const auto other = static_cast<std::size_t>(graph.neighbours[static_cast<std::size_t>(k)]);
        if (holdsWater[other] != 0) {
            water.unite(element, other);
        }
    }
    if (element >= graph.pores && graph.atOutlet[element - graph.pores] != 0) {
        water.unite(element, graph.size());
    }
}

// Which of the filled elements had their water cut off from the outlet
// when oil came: going back through the order, each filled circle gets its
// water back, and an element whose water then has no path to the outlet
// was trapped.
std::vector<char> trappedInOrder(const ElementGraph& graph, const std::vector<int>& order,
                                 const std::vector<char>& cornerWater)
{
    std::vector<char> holdsWater(graph.size(), 1);
    for (const int element : order) {
        holdsWater[static_cast<std::size_t>(element)] = cornerWater[static_cast<std::size_t>(element)];
    }
    DisjointSets water(graph.size() + 1);
    for (std::size_t element = 0; element < graph.size(); ++element) {
        if (holdsWater[element] != 0) {
            joinWater(graph, holdsWater, element, water);
        }
    }
    const std::size_t outlet = graph.size();
    std::vector<char> trapped(order.size(), 0);
    for (std::size_t k = order.size(); k-- > 0;) {
        const auto element = static_cast<std::size_t>(order[k]);
        if (holdsWater[element] == 0) {
            holdsWater[element] = 1;
            joinWater(graph, holdsWater, element, water);
        }
        trapped[k] = water.find(element) != water.find(outlet) ? 1 : 0;
    }
    return trapped;
}

} // namespace

ElementGraph elementGraphOf(const Network& network)
{
    ElementGraph graph;
    graph.pores = static_cast<std::size_t>(std::max(network.numPores, 0));
    graph.throats = network.throatCount();
    graph.atInlet.assign(graph.throats, 0);
    graph.atOutlet.assign(graph.throats, 0);
    std::vector<std::int64_t> count(graph.size() + 1, 0);
    auto forEachPoreEnd = [&](auto&& visit) {
        for (std::size_t t = 0; t < graph.throats; ++t) {
            const ThroatLink& link = network.throatLinks[t];
            for (const int end : {link.pore1, link.pore2}) {
                const EndKind kind = endKind(network, end);
                if (kind == EndKind::pore) {
                    visit(t, static_cast<std::size_t>(end - 1));
                } else if (kind == EndKind::inlet) {
                    graph.atInlet[t] = 1;
                } else if (kind == EndKind::outlet) {
                    graph.atOutlet[t] = 1;
                }
            }
        }
    };
    forEachPoreEnd([&](std::size_t t, std::size_t pore) {
        ++count[graph.pores + t];
        ++count[pore];
    });
    graph.first.assign(graph.size() + 1, 0);
    for (std::size_t e = 0; e < graph.size(); ++e) {
        graph.first[e + 1] = graph.first[e] + count[e];
    }
    graph.neighbours.resize(static_cast<std::size_t>(graph.first[graph.size()]));
    std::vector<std::int64_t> next(graph.first.begin(), graph.first.end() - 1);
    forEachPoreEnd([&](std::size_t t, std::size_t pore) {
        const std::size_t throat = graph.pores + t;
        graph.neighbours[static_cast<std::size_t>(next[throat]++)] = static_cast<int>(pore);
        graph.neighbours[static_cast<std::size_t>(next[pore]++)] = static_cast<int>(throat);
    });
    return graph;
}

InvasionOrder invadeElements(const ElementGraph& graph, const std::vector<double>& entryPressure,
                             const std::vector<double>& neckPressure, const std::vector<char>& cornerWater,
                             double maxPressure)
{
    const Filling filling = fillOrder(graph, entryPressure, neckPressure, maxPressure);
    const std::vector<int>& order = filling.elements;
    const std::vector<char> trapped = trappedInOrder(graph, order, cornerWater);
    InvasionOrder invasion;
    double pressure = 0.0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (trapped[k] != 0) {
            ++invasion.trapped;
            continue;
        }
        pressure = std::max(pressure, filling.pressures[k]);
        invasion.elements.push_back(order[k]);
        invasion.pressures.push_back(pressure);
    }
    return invasion;
}

} // namespace eqnet

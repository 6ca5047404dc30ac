#pragma once

#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// The elements of a network for the drainage: pore k (id k + 1) is element
// k, throat t (id t + 1) is element numPores + t.
struct ElementGraph {
    std::size_t pores = 0;
    std::size_t throats = 0;
    // Neighbours of each element: a throat's end pores, a pore's throats.
    std::vector<std::int64_t> first; // elements + 1 offsets
    std::vector<int> neighbours;
    // Throats with an end at the inlet or the outlet reservoir.
    std::vector<char> atInlet;
    std::vector<char> atOutlet;

    std::size_t size() const { return pores + throats; }
};

ElementGraph elementGraphOf(const Network& network);

// The order in which oil invades the elements from the inlet. A throat
// fills at the lowest capillary pressure that reaches its entry pressure
// while it touches the inlet or an oil-filled pore. A pore fills through an
// oil-filled throat at the larger of its own entry pressure and that
// throat's neck pressure (`neckPressure`, by throat): the oil must pass out
// of the throat into the pore, not only into the throat. Either fills only while its
// water still has a path to the outlet through water-filled elements or
// through the corners of oil-filled ones (`cornerWater`; a circle has none):
// water cut off from the outlet is trapped and stays.
struct InvasionOrder {
    std::vector<int> elements; // in the order they fill
    std::vector<double> pressures; // the capillary pressure at which each fills, not decreasing
    std::int64_t trapped = 0; // elements reached by oil whose water was trapped
};

// Fills elements up to the capillary pressure `maxPressure`: a priority
// queue of the pressures at which oil can reach each element (ties by
// element), so n log n in the elements.
// Trapping is found afterwards in one reverse pass with a union-find:
// water trapped stays trapped, and oil that would enter trapped water only
// reaches more trapped water, so the order of the others does not change.
InvasionOrder invadeElements(const ElementGraph& graph, const std::vector<double>& entryPressure,
                             const std::vector<double>& neckPressure, const std::vector<char>& cornerWater,
                             double maxPressure);

} // namespace eqnet

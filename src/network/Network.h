#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/StatisticsRows.h"
#include "network/Elements.h"
#include "network/PoreLists.h"

namespace eqnet {

// Model constants, in metres unless said otherwise.
inline constexpr double boundarySlabFraction = 0.022; // slab width / lengthX
inline constexpr double searchRadiusFraction = 0.15; // search radius / lengthY
inline constexpr double clayQuarter = 0.25; // clay volume = (volume × 0.25) × 4/3
inline constexpr double clayFourThirds = 1.3333333333333333;
inline constexpr double reservoirRadius = 1.92e-05;
inline constexpr double reservoirSideLength = 3.61e-05;

// Clay volume, multiplied in this order (the order fixes the last bit):
// (volume × 0.25) × 1.3333333333333333.
inline double clayVolumeOf(double volume)
{
    return (volume * clayQuarter) * clayFourThirds;
}

// A pore network as data: its box, pores and throats, the throat table rows
// the throats point at, the inlet and outlet lists, and the figures of the
// generation that made it. What the reader returns and the writers, solvers,
// reports and the Python module take; NetworkGenerator makes one.
class Network {
public:
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    int numPores = 0;

    // The throat table the throats point at, sorted by radius (in a read
    // network, or once lengths are tied to distance, a row of its own for
    // every throat).
    std::vector<ThroatDataRow> throatData;

    std::vector<Pore> pores;
    // The throats: their ends and rows; side lengths and clay volumes where
    // they are not derived (empty: a side is its end pore's length, or
    // reservoirSideLength at a reservoir; the clay volume is clayVolumeOf
    // the volume).
    std::vector<ThroatLink> throatLinks;
    std::vector<ThroatSides> throatSides;
    std::vector<double> throatClay;
    // With throatClay empty: every throat's clay volume is its volume times
    // this share when set (a model that gives all volumes one share of
    // clay), else clayVolumeOf its volume.
    std::optional<double> throatClayShare;
    // Every pore's neighbours and throats, once the throats are connected.
    PoreLists poreLists;
    std::vector<int> achievedCoordination;
    std::vector<int> inletPores;
    std::vector<int> outletPores;

    // Figures of the generation, for the run report (0 in a network read
    // from files): the sums of the two statistics tables' volumes as read,
    // and of the rank matching, throats whose matched row was too wide for
    // an end pore and throats that got row 0.
    double poreTableVolume = 0.0;
    double throatTableVolume = 0.0;
    std::int64_t throatsWalkedDown = 0;
    std::int64_t throatsOnRowZero = 0;

    std::size_t throatCount() const { return throatLinks.size(); }
    // True for the id of a pore (1 to numPores), false for a reservoir's.
    bool isPoreId(int id) const { return id >= 1 && id <= numPores; }
    // Throat `t` (id t + 1) with all its properties (those of its row left
    // 0 while it has none).
    Throat throat(std::size_t t) const;
    // The same without the side lengths and the clay volume, which need
    // more than the throat's own records.
    Throat throatWithoutSides(std::size_t t) const;
    // Throat `t`'s clay volume, given its volume (that of its row).
    double throatClayVolume(std::size_t t, double volume) const;
    // Asks the processor to fetch what throat(t) reads, for a loop over the
    // throats to call a few throats ahead; changes nothing.
    void prefetchThroat(std::size_t t) const;
    // The throats in id order, made one by one: for (const Throat& throat : network.allThroats()).
    class ThroatRange;
    ThroatRange allThroats() const;
    // Side length at a throat end that is not stored: the pore's length, or
    // reservoirSideLength at a reservoir.
    double derivedSideLength(int endId) const;
    // Gives every throat a row and side lengths of its own, so that they can
    // be changed one throat at a time.
    void giveThroatsOwnRows();
    // Appends a throat with all its properties (its id is the next one),
    // with a row, side lengths and clay volume of its own: for networks
    // made one throat at a time.
    void addThroat(const Throat& throat);
    // Lists every pore's neighbours and throats from the throats, in throat
    // id order.
    void listPoreThroats(int threads = 1);

    // Ids of the two reservoirs while the network is built.
    int inletReservoirId() const { return numPores + 1; }
    int outletReservoirId() const { return numPores + 2; }
    Pore& poreById(int id) { return pores[static_cast<std::size_t>(id - 1)]; }
    const Pore& poreById(int id) const { return pores[static_cast<std::size_t>(id - 1)]; }
};

class Network::ThroatRange {
public:
    class Iterator {
    public:
        Iterator(const Network& owner, std::size_t at) : network(&owner), t(at) { }
        Throat operator*() const { return network->throat(t); }
        Iterator& operator++()
        {
            ++t;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return t != other.t; }

    private:
        const Network* network;
        std::size_t t;
    };

    explicit ThroatRange(const Network& owner) : network(owner) { }
    Iterator begin() const { return {network, 0}; }
    Iterator end() const { return {network, network.throatCount()}; }

private:
    const Network& network;
};

inline Network::ThroatRange Network::allThroats() const
{
    return ThroatRange(*this);
}

} // namespace eqnet

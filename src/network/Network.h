#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "input/RunParameters.h"
#include "input/StatisticsRows.h"
#include "network/Elements.h"
#include "network/ModelOptions.h"
#include "network/PhaseObserver.h"
#include "network/PoreLists.h"
#include "network/SizeClasses.h"

namespace eqnet {

class MersenneTwister;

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

// Helpers of the phases, not for callers outside the network layer.
namespace detail {

// Two's-complement subtraction, defined for every pair of ints: the
// boundary throat of a pore with coordination number INT_MIN must not make
// its count undefined.
inline int wrappingSubtract(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// Strict weak order on doubles that also holds when a NaN is present (NaN
// sorts last); identical to < on all other values.
inline bool keyLess(double a, double b)
{
    return a < b || (a == a && b != b);
}

} // namespace detail

// The object of one run: parameters, statistics tables, the network and the
// work lists of the phases.
class Network {
public:
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    double boundaryWidth = 0.0;
    // Slab widths by pore size class (boundaryFromEnds); empty: every pore's
    // slab is boundaryWidth wide.
    std::vector<double> classSlabWidths;
    int numPores = 0;
    int numThroatsDesired = 0;
    std::int64_t expectedThroats = 0;

    // The statistics tables: the pore table until placement has used it,
    // the throat table sorted by radius (in a read network, or once lengths
    // are tied to distance, a row of its own for every throat). The sums of
    // their volumes as read, for the report.
    std::vector<PoreDataRow> poreData;
    std::vector<ThroatDataRow> throatData;
    double poreTableVolume = 0.0;
    double throatTableVolume = 0.0;
    // Where each row of the throat table sat in the sample's network
    // ("throatEnds.txt"), in the table's order; empty without that file.
    std::vector<ThroatEndRow> throatEnds;

    std::vector<Pore> pores;
    // The throats: their ends and rows; side lengths and clay volumes where
    // they are not derived (empty: a side is its end pore's length, or
    // reservoirSideLength at a reservoir; the clay volume is clayVolumeOf
    // the volume).
    std::vector<ThroatLink> throatLinks;
    std::vector<ThroatSides> throatSides;
    std::vector<double> throatClay;
    // Every pore's neighbours and throats, once the throats are connected.
    PoreLists poreLists;
    std::vector<int> achievedCoordination;
    std::vector<int> inletPores;
    std::vector<int> outletPores;
    // Size keys while the throats are made and given rows: each throat's,
    // indexed by throat id, and the same keys sorted (the order the rank
    // matching walks).
    std::vector<double> sizeKeysByThroat;
    std::vector<double> sortedThroatSizeKeys;

    // The model's choices, and what they resolve to for this run's
    // statistics (unset or the constant: the default model's value).
    ModelOptions model;
    std::optional<double> fixedSearchRadius;
    double reservoirPoreRadius = reservoirRadius;
    // Mean length of a conduit (pore side, throat, pore side) in the
    // statistics: the distance scale of the partner draw (reachCoordination).
    double meanConduitLength = 0.0;
    // Size classes of the pores and what the throat places say about them,
    // when a choice reads them (empty otherwise).
    SizeClasses sizeClasses;

    // Figures of the rank matching, for the run report: throats whose matched
    // row was too wide for an end pore, and throats that got row 0.
    std::int64_t throatsWalkedDown = 0;
    std::int64_t throatsOnRowZero = 0;

    // The phases in their order, from the parameters and the two statistics
    // tables to the finished network; what they report goes to the observer.
    void generate(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                  std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                  PhaseObserver& observer = silentObserver(), const ModelOptions& modelOptions = {}, int threads = 1,
                  std::vector<ThroatEndRow> throatEndRows = {});

    // Stores the run parameters and derives the slab width.
    void storeParameters(double lengthX, double lengthY, double lengthZ, int numPores, int numThroatsDesired);
    // Takes the statistics tables and sorts the throat table by radius, on
    // up to `threads` threads, with the same result for any number. Throat
    // places, one for each throat row, move with their rows (others are
    // dropped).
    void storeSortedStatistics(std::vector<PoreDataRow> poreRows, std::vector<ThroatDataRow> throatRows,
                               int threads = 1, std::vector<ThroatEndRow> throatEndRows = {});
    // Takes the model's choices and resolves their values from the box and
    // the statistics tables (after storeParameters and storeSortedStatistics).
    void applyModelOptions(const ModelOptions& modelOptions);
    // Width of the inlet and outlet slabs for this pore.
    double slabWidthOf(const Pore& pore) const
    {
        return classSlabWidths.empty() ? boundaryWidth
                                       : classSlabWidths[static_cast<std::size_t>(sizeClasses.classOf(pore.radius))];
    }
    // The search radius of the connection, in metres.
    double connectionRadius() const { return fixedSearchRadius ? *fixedSearchRadius : lengthY * searchRadiusFraction; }
    void placePores(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // Interior throats, then the report, achieved coordination and key sort;
    // `threads` threads at most, the same result for any number.
    void connectThroats(PhaseObserver& observer = silentObserver(), int threads = 1);
    void makeInteriorThroats(PhaseObserver& observer = silentObserver(), int threads = 1);
    void finishConnection(PhaseObserver& observer = silentObserver(), int threads = 1);
    // Makes the next interior throat from `pore` (pore1) to `neighbour`
    // (pore2): its key and both pores' free connections.
    void joinPores(Pore& pore, Pore& neighbour);
    void assignThroatProperties(PhaseObserver& observer = silentObserver());
    void renumberReservoirEnds();
    // After the last phase: drops the work lists and lists every pore's
    // neighbours and throats.
    void finishNetwork(int threads = 1);

    // Phases of the model options (ModelOptions), each used in place of or
    // after the default phase named.
    // In place of makeInteriorThroats: turns in a random order, partners
    // drawn by free connections and distance.
    void makeInteriorThroatsByDraw(MersenneTwister& generator, PhaseObserver& observer = silentObserver(),
                                   int threads = 1);
    // In place of assignThroatProperties: ranks spread over the whole table.
    void assignThroatPropertiesOverWholeTable(PhaseObserver& observer = silentObserver());
    // In place of assignThroatProperties: the spread rows, each to a throat
    // drawn among those it fits.
    void assignRandomFittingRows(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // In place of assignThroatProperties: each throat a row recorded between
    // pores of its end pores' size classes, drawn among those it fits.
    void assignRowsFromEnds(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // Within placePores, before the slabs: the pores trade places so that
    // the larger a pore, the more room around its place.
    void arrangeSizesBySpacing();
    // After the assignment: interior throat lengths scaled to the distance
    // between the pore centres.
    void tieLengthsToDistance();
    // After the assignment: every clay volume the given share of its volume.
    void applyClayFraction(double fraction);

    std::size_t throatCount() const { return throatLinks.size(); }
    // True for the id of a pore (1 to numPores), false for a reservoir's.
    bool isPoreId(int id) const { return id >= 1 && id <= numPores; }
    // Throat `t` (id t + 1) with all its properties (those of its row left
    // 0 while it has none).
    Throat throat(std::size_t t) const;
    // The same without the side lengths and the clay volume, which need
    // more than the throat's own records.
    Throat throatWithoutSides(std::size_t t) const;
    // Asks the processor to fetch what throat(t) reads, for a loop over the
    // throats to call a few throats ahead; changes nothing.
    void prefetchThroat(std::size_t t) const;
    // The throats in id order, made one by one: for (const Throat& throat : network.allThroats()).
    class ThroatRange;
    ThroatRange allThroats() const;
    // Side length at a throat end that is not stored: the pore's length, or
    // reservoirSideLength at a reservoir.
    double derivedSideLength(int endId) const;
    // Size key of a throat: its pore's for a boundary throat, else the mean
    // of its two pores' keys.
    double throatSizeKey(const ThroatLink& link) const;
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

// Makes a whole network in memory from the run parameters and the two
// statistics tables (at least numPores pore rows), drawing from a seeded
// generator. A RunError if the tables cannot make it.
// Throat places (throatEnds.txt), one for each throat row, serve the
// model's choices that read them.
Network generateNetwork(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                        std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                        PhaseObserver& observer = silentObserver(), const ModelOptions& model = {}, int threads = 1,
                        std::vector<ThroatEndRow> throatEndRows = {});

// Row of rank `rank` of `throatCount` throats (at least 1) in a table of
// `rowCount` rows: the row at the middle of the rank's share,
// floor((2 rank + 1) R / (2 T)), in exact integer arithmetic. With as many
// throats as rows it is the row of the same rank; with fewer, the ranks
// spread over the whole table; with more, each row serves its share.
std::size_t spreadRow(std::size_t rank, std::size_t throatCount, std::size_t rowCount);

// Mean length of a conduit in the statistics: the mean throat length plus
// twice the mean pore side length over the throat ends (pore lengths
// weighted by coordination number), each mean over the finite values.
double meanConduitLengthOf(const std::vector<PoreDataRow>& poreRows, const std::vector<ThroatDataRow>& throatRows);

// A RunError naming "throatData.txt" when there are throats to give rows to
// but the throat table has none.
void requireThroatRows(const Network& network);

// Share of the expected throats that were not made, in per cent; 0 when no
// throat was expected at all.
double unconnectedThroatPercentage(const Network& network);

} // namespace eqnet

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "input/ParameterFile.h"
#include "input/StatisticsRows.h"
#include "network/ModelOptions.h"
#include "network/PhaseObserver.h"

namespace eqnet {

class MersenneTwister;

// Model constants, in metres unless said otherwise.
inline constexpr double boundarySlabFraction = 0.022;     // slab width / lengthX
inline constexpr double searchRadiusFraction = 0.15;      // search radius / lengthY
inline constexpr double sizeKeyRadiusOffset = 3.62e-06;   // radius of size key 0
inline constexpr double sizeKeyScale = 14310.246136233543; // 1 / 6.988e-05
inline constexpr double clayQuarter = 0.25;               // clay volume = (volume × 0.25) × 4/3
inline constexpr double clayFourThirds = 1.3333333333333333;
inline constexpr double reservoirRadius = 1.92e-05;
inline constexpr double reservoirSideLength = 3.61e-05;

// Clay volume, multiplied in this order (the order fixes the last bit):
// (volume × 0.25) × 1.3333333333333333.
inline double clayVolumeOf(double volume)
{
    return (volume * clayQuarter) * clayFourThirds;
}

// Two's-complement subtraction, defined for every pair of ints: the
// boundary throat of a pore with coordination number INT_MIN must not make
// its count undefined.
inline int wrappingSubtract(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// A pore within the search radius of the pore being connected; ordered by
// distance, then by id.
struct NeighbourCandidate {
    double distance = 0.0;
    int poreId = 0;

    friend bool operator<(const NeighbourCandidate& a, const NeighbourCandidate& b)
    {
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        return a.poreId < b.poreId;
    }
};

struct Pore {
    int id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double radius = 0.0;
    double length = 0.0;
    double volume = 0.0;
    int coordinationNumber = 0;
    int freeConnections = 0;
    double clayVolume = 0.0;
    double shapeFactor = 0.0;
    int isInlet = 0;
    int isOutlet = 0;
    std::vector<int> throatIds;
    std::vector<int> neighbourIds; // -1 inlet reservoir, 0 outlet reservoir
    double sizeKey = 0.0;
};

// A throat end: the id of the pore (or reservoir) there and the length on
// that side. Nothing else of the end pore is ever needed.
struct ThroatEnd {
    int id = 0;
    double length = 0.0;
};

struct Throat {
    int id = 0;
    ThroatEnd pore1;
    ThroatEnd pore2;
    double radius = 0.0;
    double totalLength = 0.0;
    double length = 0.0;
    double volume = 0.0;
    double clayVolume = 0.0;
    double shapeFactor = 0.0;
    double sizeKey = 0.0;
};

// A throat takes the properties of its row of the throat table.
inline void takeRow(Throat& throat, const ThroatDataRow& row)
{
    throat.radius = row.radius;
    throat.shapeFactor = row.shapeFactor;
    throat.totalLength = row.totalLength;
    throat.length = row.length;
    throat.volume = row.volume;
    throat.clayVolume = clayVolumeOf(throat.volume);
}

// Strict weak order on doubles that also holds when a NaN is present (NaN
// sorts last); identical to < on all other values.
inline bool keyLess(double a, double b)
{
    return a < b || (a == a && b != b);
}

// The object of one run: parameters, statistics tables, the network and the
// work lists of the phases.
class Network {
public:
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    double boundaryWidth = 0.0;
    int numPores = 0;
    int numThroatsDesired = 0;
    std::int64_t expectedThroats = 0;

    std::vector<PoreDataRow> poreData;
    std::vector<ThroatDataRow> throatData;
    std::vector<Pore> pores;
    std::vector<Throat> throats;
    std::vector<int> achievedCoordination;
    std::vector<int> inletPores;
    std::vector<int> outletPores;
    std::vector<double> throatKeys;

    // The model's choices, and what they resolve to for this run's
    // statistics (unset or the constant: the default model's value).
    ModelOptions model;
    std::optional<double> fixedSearchRadius;
    double reservoirPoreRadius = reservoirRadius;
    // Mean length of a conduit (pore side, throat, pore side) in the
    // statistics: the distance scale of the partner draw (reachCoordination).
    double meanConduitLength = 0.0;

    // Figures of the rank matching, for the run report: throats whose matched
    // row was too wide for an end pore, and throats that got row 0.
    std::int64_t throatsWalkedDown = 0;
    std::int64_t throatsOnRowZero = 0;

    // The phases in their order, from the parameters and the two statistics
    // tables to the finished network; what they report goes to the observer.
    void generate(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                  std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                  PhaseObserver& observer = silentObserver(), const ModelOptions& modelOptions = {},
                  int threads = 1);

    // Stores the run parameters and derives the slab width.
    void storeParameters(double lengthX, double lengthY, double lengthZ, int numPores, int numThroatsDesired);
    // Takes the statistics tables and sorts the throat table by radius, on
    // up to `threads` threads, with the same result for any number.
    void readStatistics(std::vector<PoreDataRow> poreRows, std::vector<ThroatDataRow> throatRows, int threads = 1);
    // Takes the model's choices and resolves their values from the box and
    // the statistics tables (after storeParameters and readStatistics).
    void applyModelOptions(const ModelOptions& modelOptions);
    // The search radius of the connection, in metres.
    double connectionRadius() const { return fixedSearchRadius ? *fixedSearchRadius : lengthY * searchRadiusFraction; }
    void placePores(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // Interior throats, then the report, achieved coordination and key sort;
    // `threads` threads at most, the same result for any number.
    void connectThroats(PhaseObserver& observer = silentObserver(), int threads = 1);
    void makeInteriorThroats(PhaseObserver& observer = silentObserver(), int threads = 1);
    void finishConnection(PhaseObserver& observer = silentObserver(), int threads = 1);
    // Makes the interior throat `throatId` from `pore` (pore1) to
    // `neighbour` (pore2): its key, both pores' lists and free connections.
    void joinPores(Pore& pore, Pore& neighbour, int throatId);
    void assignThroatProperties(PhaseObserver& observer = silentObserver());
    void renumberReservoirEnds();

    // Phases of the model options (ModelOptions), each used in place of or
    // after the default phase named.
    // In place of makeInteriorThroats: turns in a random order, partners
    // drawn by free connections and distance.
    void makeInteriorThroatsByDraw(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // In place of assignThroatProperties: ranks spread over the whole table.
    void assignThroatPropertiesOverWholeTable(PhaseObserver& observer = silentObserver());
    // In place of assignThroatProperties: the spread rows, each to a throat
    // drawn among those it fits.
    void assignRandomFittingRows(MersenneTwister& generator, PhaseObserver& observer = silentObserver());
    // After the assignment: interior throat lengths scaled to the distance
    // between the pore centres.
    void tieLengthsToDistance();
    // After the assignment: every clay volume the given share of its volume.
    void applyClayFraction(double fraction);

    // Ids of the two reservoirs while the network is built.
    int inletReservoirId() const { return numPores + 1; }
    int outletReservoirId() const { return numPores + 2; }
    Pore& poreById(int id) { return pores[static_cast<std::size_t>(id - 1)]; }
    const Pore& poreById(int id) const { return pores[static_cast<std::size_t>(id - 1)]; }
};

// Makes a whole network in memory from the run parameters and the two
// statistics tables (at least numPores pore rows), drawing from a seeded
// generator. A RunError if the tables cannot make it.
Network generateNetwork(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                        std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                        PhaseObserver& observer = silentObserver(), const ModelOptions& model = {},
                        int threads = 1);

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

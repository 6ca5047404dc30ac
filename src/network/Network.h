#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "input/StatisticsRows.h"

namespace eqnet {

class MersenneTwister;
class AtomicFileSet;

// Model constants, in metres unless said otherwise.
inline constexpr double boundarySlabFraction = 0.022;     // slab width / lengthX
inline constexpr double searchRadiusFraction = 0.15;      // search radius / lengthY
inline constexpr double sizeKeyRadiusOffset = 3.62e-06;   // radius of size key 0
inline constexpr double sizeKeyScale = 14310.246136233543; // 1 / 6.988e-05
inline constexpr double clayQuarter = 0.25;               // clay volume = (volume × 0.25) × 4/3
inline constexpr double clayFourThirds = 1.3333333333333333;
inline constexpr double reservoirRadius = 1.92e-05;
inline constexpr double reservoirSideLength = 3.61e-05;

// Steps (pores, throats, lines) between two calls of Network::progress.
inline constexpr std::size_t progressStride = 1024;

// Clay volume as the model forms it: (volume × 0.25) × 1.3333333333333333.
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

    // Figures of the rank matching, for the run report: throats whose matched
    // row was too wide for an end pore, and throats that got row 0.
    std::int64_t throatsWalkedDown = 0;
    std::int64_t throatsOnRowZero = 0;

    // Where the console lines go (standard output unless a caller redirects).
    std::ostream* console;
    // Reproducible seed; without one the generator seeds itself.
    std::optional<std::uint32_t> seedWord;
    // Folder of the statistics files and of the four network files.
    std::filesystem::path folder{"."};
    // Progress of the long phases for a display: the phase and the share of
    // it done (0 to 1), every progressStride steps and with 1 at its end.
    // Empty by default, so a run without a display does no extra work.
    std::function<void(const char* phase, double share)> progress;
    // Opt-in files (report, VTK) written into the same set as the four
    // network files, before it is committed, so that all of them replace
    // their targets together or none does. Empty by default.
    std::function<void(AtomicFileSet& files)> writeExtraFiles;

    Network();

    // The whole run: echo, seeding, statistics input, the phases, output.
    void generate(double lengthX, double lengthY, double lengthZ, int numPores, int numThroatsDesired);

    // Stores the run parameters and derives the slab width.
    void storeParameters(double lengthX, double lengthY, double lengthZ, int numPores, int numThroatsDesired);
    // Reads both statistics files and sorts the throat table by radius, on
    // up to `threads` threads, with the same result for any number.
    void readStatistics(int threads = 1);
    void placePores(MersenneTwister& generator);
    // Interior throats, then the report, achieved coordination and key sort;
    // `threads` threads at most, the same result for any number.
    void connectThroats(int threads = 1);
    void makeInteriorThroats(int threads = 1);
    void finishConnection(int threads = 1);
    // Makes the interior throat `throatId` from `pore` (pore1) to
    // `neighbour` (pore2): its key, both pores' lists and free connections.
    void joinPores(Pore& pore, Pore& neighbour, int throatId);
    void assignThroatProperties();
    void renumberReservoirEnds();
    void writeNetworkFiles() const;

    // Ids of the two reservoirs while the network is built.
    int inletReservoirId() const { return numPores + 1; }
    int outletReservoirId() const { return numPores + 2; }
    Pore& poreById(int id) { return pores[static_cast<std::size_t>(id - 1)]; }
    const Pore& poreById(int id) const { return pores[static_cast<std::size_t>(id - 1)]; }

    // One console line, flushed at once.
    void say(const std::string& line) const;
};

} // namespace eqnet

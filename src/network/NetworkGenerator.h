#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "input/RunParameters.h"
#include "input/StatisticsRows.h"
#include "network/ModelOptions.h"
#include "network/Network.h"
#include "network/PhaseObserver.h"
#include "network/SizeClasses.h"

namespace eqnet {

class MersenneTwister;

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

// The generation of one network: the network being built (the Network it
// derives from, so that the phases reach its pores and throats and their own
// work state by the same plain names), the parameters and statistics tables,
// the model's resolved values and the work lists of the phases. generate
// runs the phases and hands the finished network over.
class NetworkGenerator : public Network {
public:
    NetworkGenerator() = default;
    // Carries on from a network made elsewhere (by hand, in tests).
    explicit NetworkGenerator(Network start) : Network(std::move(start)) { }

    double boundaryWidth = 0.0;
    // Slab widths by pore size class (boundaryFromEnds); empty: every pore's
    // slab is boundaryWidth wide.
    std::vector<double> classSlabWidths;
    int numThroatsDesired = 0;
    std::int64_t expectedThroats = 0;

    // The pore table until placement has used it (the throat table is the
    // network's throatData).
    std::vector<PoreDataRow> poreData;
    // Where each row of the throat table sat in the sample's network
    // ("throatEnds.txt"), in the file's order, and the file row of each row
    // of the sorted table (empty: throatEnds is in the table's order); read
    // them in the table's order through throatPlaces(). Empty without that
    // file. Once the size classes are made of them, only what the later
    // phases read is kept (rowPlaces, rowPlaceCells) and they are given back.
    std::vector<ThroatEndRow> throatEnds;
    std::vector<std::uint32_t> throatEndFileRows;
    PlacesInRowOrder throatPlaces(int threads = 1) const { return {throatEnds, throatEndFileRows, threads}; }
    // The rows' recorded side lengths (an interior row's wider end first, a
    // boundary row's in the file's order) and centre distances, when the
    // lengths come from the places.
    struct RowPlace {
        double side1 = 0.0;
        double side2 = 0.0;
        double distance = 0.0;
    };
    std::vector<RowPlace> rowPlaces;
    // The place of each row in rowPlaces; empty: row r's is rowPlaces[r].
    std::vector<std::uint32_t> rowPlaceIndex;
    const RowPlace& placeOfRow(std::size_t row) const
    {
        return rowPlaceIndex.empty() ? rowPlaces[row] : rowPlaces[rowPlaceIndex[row]];
    }
    // Each row's cell of the size classes of its ends, or-ed with
    // boundaryRowBit for a boundary row (side not 0).
    static constexpr std::uint8_t boundaryRowBit = 0x80;
    std::vector<std::uint8_t> rowPlaceCells;

    // Size keys while the throats are made and given rows: each throat's,
    // indexed by throat id, and the same keys sorted (the order the rank
    // matching walks; empty until then if the connection left the sort to
    // the matching).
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

    // The phases in their order, from the parameters and the two statistics
    // tables to the finished network, which it returns (the generator keeps
    // only its work state); what they report goes to the observer.
    Network generate(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                     std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                     PhaseObserver& observer = silentObserver(), const ModelOptions& modelOptions = {}, int threads = 1,
                     std::vector<ThroatEndRow> throatEndRows = {});
    // Moves the network built so far out of the generator.
    Network takeNetwork() { return std::move(static_cast<Network&>(*this)); }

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
    void applyModelOptions(const ModelOptions& modelOptions, int threads = 1);
    // Width of the inlet and outlet slabs for this pore.
    double slabWidthOf(const Pore& pore) const
    {
        return classSlabWidths.empty() ? boundaryWidth
                                       : classSlabWidths[static_cast<std::size_t>(sizeClasses.classOf(pore.radius))];
    }
    // The search radius of the connection, in metres.
    double connectionRadius() const { return fixedSearchRadius ? *fixedSearchRadius : lengthY * searchRadiusFraction; }
    // `threads` share the first touch of the pore table's memory only.
    void placePores(MersenneTwister& generator, PhaseObserver& observer = silentObserver(), int threads = 1);
    // Interior throats, then the report, achieved coordination and key sort;
    // `threads` threads at most, the same result for any number. Without
    // `sortKeys` the sorted keys are left empty: assignThroatProperties
    // sorts them along with its own sort of the keys.
    void connectThroats(PhaseObserver& observer = silentObserver(), int threads = 1, bool sortKeys = true);
    void makeInteriorThroats(PhaseObserver& observer = silentObserver(), int threads = 1);
    void finishConnection(PhaseObserver& observer = silentObserver(), int threads = 1, bool sortKeys = true);
    // Makes the next interior throat from `pore` (pore1) to `neighbour`
    // (pore2): its key and both pores' free connections.
    void joinPores(Pore& pore, Pore& neighbour);
    void assignThroatProperties(PhaseObserver& observer = silentObserver(), int threads = 1);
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
    void assignRandomFittingRows(MersenneTwister& generator, PhaseObserver& observer = silentObserver(),
                                 int threads = 1);
    // In place of assignThroatProperties: each throat a row recorded between
    // pores of its end pores' size classes, drawn among those it fits.
    void assignRowsFromEnds(MersenneTwister& generator, PhaseObserver& observer = silentObserver(), int threads = 1);
    // Within placePores, before the slabs: the pores trade places so that
    // the larger a pore, the more room around its place.
    void arrangeSizesBySpacing();
    // After the assignment: interior throat lengths scaled to the distance
    // between the pore centres.
    void tieLengthsToDistance(int threads = 1);
    // After the assignment: every clay volume the given share of its volume.
    void applyClayFraction(double fraction, int threads = 1);

    // Size key of a throat: its pore's for a boundary throat, else the mean
    // of its two pores' keys.
    double throatSizeKey(const ThroatLink& link) const;
    // Within applyModelOptions: rowPlaces and rowPlaceCells from the
    // throat places, which are then given back.
    void keepRowPlaces(int threads = 1);
    // True when the rows go to the throats by the rank of their size keys
    // (an assignment that draws rows needs no keys).
    bool ranksBySizeKeys() const;
};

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
void requireThroatRows(const NetworkGenerator& network);

// Share of the expected throats that were not made, in per cent; 0 when no
// throat was expected at all.
double unconnectedThroatPercentage(const NetworkGenerator& network);

} // namespace eqnet

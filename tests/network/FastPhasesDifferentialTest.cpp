#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkFixtures.h"
#include "ReferencePhases.h"
#include "driver/ConsoleTranscript.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field the phases write must agree to the bit.
void expectSameNetwork(const NetworkGenerator& fast, const NetworkGenerator& reference, const std::string& what)
{
    ASSERT_EQ(fast.throatCount(), reference.throatCount()) << what;
    auto same = [](std::span<const int> a, std::span<const int> b) { return std::ranges::equal(a, b); };
    for (std::size_t k = 0; k < fast.pores.size(); ++k) {
        const Pore& a = fast.pores[k];
        const Pore& b = reference.pores[k];
        ASSERT_EQ(a.freeConnections, b.freeConnections) << what << " pore " << a.id;
    }
    ASSERT_EQ(fast.poreLists.poreCount(), reference.poreLists.poreCount()) << what;
    for (std::size_t k = 0; k < fast.poreLists.poreCount(); ++k) {
        ASSERT_TRUE(same(fast.poreLists.neighboursOf(k), reference.poreLists.neighboursOf(k)))
            << what << " pore " << k + 1;
        ASSERT_TRUE(same(fast.poreLists.throatsOf(k), reference.poreLists.throatsOf(k))) << what << " pore " << k + 1;
    }
    for (std::size_t k = 0; k < fast.throatCount(); ++k) {
        const Throat a = fast.throat(k);
        const Throat b = reference.throat(k);
        ASSERT_EQ(a.id, b.id) << what;
        ASSERT_EQ(a.pore1.id, b.pore1.id) << what << " throat " << a.id;
        ASSERT_EQ(a.pore2.id, b.pore2.id) << what << " throat " << a.id;
        for (const auto& [x, y] : {std::pair{a.pore1.length, b.pore1.length},
                                   {a.pore2.length, b.pore2.length},
                                   {a.radius, b.radius},
                                   {a.totalLength, b.totalLength},
                                   {a.length, b.length},
                                   {a.volume, b.volume},
                                   {a.clayVolume, b.clayVolume},
                                   {a.shapeFactor, b.shapeFactor},
                                   {fast.sizeKeysByThroat[k], reference.sizeKeysByThroat[k]}}) {
            ASSERT_TRUE(sameBits(x, y)) << what << " throat " << a.id;
        }
    }
    ASSERT_EQ(fast.sortedThroatSizeKeys.size(), reference.sortedThroatSizeKeys.size()) << what;
    for (std::size_t k = 0; k < fast.sortedThroatSizeKeys.size(); ++k) {
        ASSERT_TRUE(sameBits(fast.sortedThroatSizeKeys[k], reference.sortedThroatSizeKeys[k]))
            << what << " key position " << k;
    }
    EXPECT_EQ(fast.achievedCoordination, reference.achievedCoordination) << what;
    EXPECT_EQ(fast.throatsWalkedDown, reference.throatsWalkedDown) << what;
    EXPECT_EQ(fast.throatsOnRowZero, reference.throatsOnRowZero) << what;
}

// Thread counts the fast connection is run with: one, two, and more than
// there are cores here, so that chunks and stretches are shared unevenly;
// 16 is enough for the turns to make their exact searches ahead.
const int threadCounts[] = {1, 2, 7, 16};

// Runs connection and assignment with the fast phases on copies, at each
// thread count, and with the plain scans on another copy, and compares
// everything they produce.
void expectFastEqualsReference(const NetworkGenerator& prepared, const std::string& what)
{
    std::ostringstream referenceConsole;
    NetworkGenerator reference = prepared;
    ConsoleTranscript referenceTranscript(referenceConsole, nullptr);
    reference::makeInteriorThroats(reference);
    reference.finishConnection(referenceTranscript);
    reference::assignThroatProperties(reference);
    reference.renumberReservoirEnds();
    reference.listPoreThroats();

    // The keys are sorted by the connection, or left to the matching (as a run does).
    for (const int threads : threadCounts) {
        for (const bool sortKeys : {true, false}) {
            const std::string where = what + ", " + std::to_string(threads) + " threads"
                + (sortKeys ? "" : ", keys sorted by the matching");
            std::ostringstream fastConsole;
            ConsoleTranscript fastTranscript(fastConsole, nullptr);
            NetworkGenerator fast = prepared;
            fast.connectThroats(fastTranscript, threads, sortKeys);
            ASSERT_EQ(fastConsole.str(), referenceConsole.str()) << where;
            fast.assignThroatProperties(silentObserver(), threads);
            fast.renumberReservoirEnds();
            fast.listPoreThroats(threads);
            expectSameNetwork(fast, reference, where);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

double uniform(MersenneTwister& generator, double low, double high)
{
    return low + generator.nextUnit(high - low);
}

// A placed network with boundary throats, from random statistics rows.
NetworkGenerator randomNetwork(std::uint32_t seed, int pores, double box, double maxRadius, int throatRows,
                               bool equalRadii, std::uint32_t maxCoordination, double crossSection)
{
    MersenneTwister draws;
    draws.seedWithWord(seed * 7919u + 13u);
    NetworkGenerator network;
    // A thin cross-section (x and z) against y puts a large share of all
    // pores within the search radius (15 % of y) of each other.
    network.lengthX = crossSection > 0 ? box * crossSection : box;
    network.lengthY = crossSection > 0 ? box : box * uniform(draws, 0.5, 1.5);
    network.lengthZ = crossSection > 0 ? box * crossSection : box * uniform(draws, 0.5, 1.5);
    network.boundaryWidth = network.lengthX * boundarySlabFraction;
    network.numPores = pores;
    network.numThroatsDesired = throatRows;
    for (int i = 0; i < pores; ++i) {
        PoreDataRow row;
        row.coordinationNumber = static_cast<int>(draws.nextWord() % (maxCoordination + 2)) - 1; // -1 .. max
        // Equal radii give equal keys; 3.62e-06 gives the key 0.0, smaller
        // radii negative keys, so cleared positions can precede the zeros.
        const double equalChoices[] = {3.62e-06, 1e-6, 1e-5};
        row.radius = equalRadii ? equalChoices[draws.nextWord() % 3] : uniform(draws, 1e-7, maxRadius);
        row.length = uniform(draws, 1e-6, 1e-4);
        row.volume = uniform(draws, 1e-15, 1e-12);
        row.shapeFactor = uniform(draws, 0.01, 0.06);
        network.poreData.push_back(row);
    }
    for (int k = 0; k < throatRows; ++k) {
        const double radius
            = equalRadii && k % 2 == 1 ? network.throatData.back().radius : uniform(draws, 1e-7, maxRadius);
        network.throatData.push_back({radius, uniform(draws, 1e-6, 2e-4), uniform(draws, 1e-6, 1e-4),
                                      uniform(draws, 1e-16, 1e-13), uniform(draws, 0.01, 0.06)});
    }
    std::stable_sort(network.throatData.begin(), network.throatData.end(),
                     [](const ThroatDataRow& a, const ThroatDataRow& b) { return a.radius < b.radius; });
    MersenneTwister generator;
    generator.seedWithWord(seed);
    network.placePores(generator);
    return network;
}

TEST(FastPhases, MatchReferenceOnRandomNetworks)
{
    struct Shape {
        int pores;
        double box;
        double maxRadius;
        double rowsPerPore;
        bool equalRadii;
        std::uint32_t maxCoordination;
        double crossSection; // 0: a box of random proportions
    };
    const Shape shapes[] = {
        {1500, 0.002, 3e-5, 2.0, false, 7, 0}, // Berea-like density, enough rows
        {800, 0.0005, 6e-5, 2.0, false, 7, 0}, // dense: many overlapping pores
        {600, 0.01, 2e-5, 0.3, false, 7, 0}, // sparse, and far fewer rows than throats
        {700, 0.001, 2e-5, 1.0, true, 7, 0}, // equal keys and zero keys, equal row radii
        {400, 0.001, 1e-6, 40.0, false, 400, 0.05}, // ~120 candidates each, coordination in the hundreds:
                                                    // several growing batches per pore
        {2, 0.001, 1e-5, 1.0, false, 7, 0},
        {1, 0.001, 1e-5, 1.0, false, 7, 0},
    };
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        for (const Shape& shape : shapes) {
            const int rows = std::max(1, static_cast<int>(shape.pores * shape.rowsPerPore));
            const NetworkGenerator network = randomNetwork(seed, shape.pores, shape.box, shape.maxRadius, rows,
                                                           shape.equalRadii, shape.maxCoordination, shape.crossSection);
            expectFastEqualsReference(network,
                                      "seed " + std::to_string(seed) + ", " + std::to_string(shape.pores)
                                          + " pores, box " + std::to_string(shape.box));
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// The box length along y for which the search radius is exactly `radius`.
double lengthYForRadius(double radius)
{
    double lengthY = radius / searchRadiusFraction;
    for (int step = 0; step < 64 && lengthY * searchRadiusFraction != radius; ++step) {
        lengthY = std::nextafter(lengthY, lengthY * searchRadiusFraction < radius ? 1e300 : 0.0);
    }
    return lengthY;
}

TEST(FastPhases, MatchReferenceOnGridsWithTiesTouchingAndTheSearchRadius)
{
    // Pores on a lattice of spacing 1/16 (exact in binary), so many distances
    // tie exactly; the search radius is exactly two or three spacings; radii
    // of half a spacing make lattice neighbours touch (gap exactly 0),
    // slightly larger ones overlap.
    // Coordination numbers up to 6 leave most pores with neighbours to spare.
    // With a radius of three spacings (about 60 later neighbours inside) and
    // coordination numbers up to 60, turns run through their lists into the
    // exact search, and many to the end of the radius.
    const double spacing = 0.0625;
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        const bool crowded = seed >= 8;
        const int coordinationSpan = crowded ? 62 : 8;
        const double lengthY = lengthYForRadius((crowded ? 3 : 2) * spacing);
        ASSERT_EQ(lengthY * searchRadiusFraction, (crowded ? 3 : 2) * spacing);
        MersenneTwister draws;
        draws.seedWithWord(seed);
        std::vector<testing::PoreAt> lattice;
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                for (int z = 0; z < 6; ++z) {
                    const std::uint32_t pick = draws.nextWord();
                    const double radius = pick % 4 == 0
                        ? spacing / 2
                        : (pick % 4 == 1 ? std::nextafter(spacing / 2, 1.0) : spacing / 8);
                    const int coordination = static_cast<int>(pick >> 8) % coordinationSpan - 1;
                    lattice.push_back({x * spacing, y * spacing, z * spacing, radius, coordination});
                }
            }
        }
        NetworkGenerator network = testing::handMadeNetwork(lattice, lengthY);
        for (std::size_t row = 0; row < 200; ++row) {
            network.throatData.push_back(
                {spacing / 64 * static_cast<double>(row % 40), 1.0 * static_cast<double>(row), 0, 0, 0});
        }
        std::stable_sort(network.throatData.begin(), network.throatData.end(),
                         [](const ThroatDataRow& a, const ThroatDataRow& b) { return a.radius < b.radius; });
        network.numThroatsDesired = 200;
        expectFastEqualsReference(network, "lattice seed " + std::to_string(seed));
    }
}

} // namespace
} // namespace eqnet

/*
 * Checks how placePores turns table rows into pores at random positions, ties the pores near the
 * two x faces to reservoirs, and predicts the final throat count. Helpers build a generator whose
 * box, pore count and rows agree; each test then seeds a MersenneTwister, calls placePores and
 * inspects the state it leaves. Positions are compared with a second generator in the same state,
 * so the number and order of draws matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

#include "driver/ConsoleTranscript.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// numPores is taken from the rows so that the two agree. The sides are 1, 2 and 3 times lengthX,
// so a coordinate drawn with the wrong side shows up as a mismatch.
NetworkGenerator networkWithRows(const std::vector<PoreDataRow>& rows, double lengthX)
{
    NetworkGenerator network;
    network.lengthX = lengthX;
    network.lengthY = 2 * lengthX;
    network.lengthZ = 3 * lengthX;
    network.boundaryWidth = lengthX * boundarySlabFraction;
    network.numPores = static_cast<int>(rows.size());
    network.poreData = rows;
    return network;
}

// Length, volume and radius grow with i, so a pore given the wrong row fails the comparison.
std::vector<PoreDataRow> rowsWithCoordination(int count, int coordination)
{
    std::vector<PoreDataRow> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({coordination, 1e-5 * (i + 1), 3e-14 * (i + 1), 1e-6 * (i + 1), 0.03});
    }
    return rows;
}

TEST(PlacePores, PlacesClassifiesAndTiesBoundaryPoresToReservoirs)
{
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    const double lengthX = 0.002;
    const std::vector<PoreDataRow> rows = rowsWithCoordination(400, 3);
    NetworkGenerator network = networkWithRows(rows, lengthX);
    MersenneTwister generator;
    generator.seedWithWord(11u);
    // Copied after seeding and before placePores draws, so replay yields the same sequence.
    MersenneTwister replay = generator;
    network.placePores(generator, transcript);
    EXPECT_TRUE(network.poreData.empty()); // every pore holds its row now

    ASSERT_EQ(network.pores.size(), 402u);
    std::vector<int> inlets;
    std::vector<int> outlets;
    for (int i = 0; i < 400; ++i) {
        const Pore& pore = network.pores[static_cast<std::size_t>(i)];
        const PoreDataRow& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(pore.id, i + 1);
        // Positions come as x, y, z for one pore before the next; any other draw or order would
        // put replay out of step from there on.
        EXPECT_EQ(pore.x, replay.nextUnit(lengthX));
        EXPECT_EQ(pore.y, replay.nextUnit(2 * lengthX));
        EXPECT_EQ(pore.z, replay.nextUnit(3 * lengthX));
        EXPECT_EQ(pore.radius, row.radius);
        EXPECT_EQ(pore.length, row.length);
        EXPECT_EQ(pore.volume, row.volume);
        // The key is not clamped: the first row has radius 1e-6, which gives about -0.0375.
        // Equality is exact, so the order of the floating-point operations matters here and for
        // the clay volume.
        EXPECT_EQ(sizeKeyOf(pore), (row.radius - 3.62e-06) * 14310.246136233543);
        EXPECT_EQ(pore.clayVolume, (row.volume * 0.25) * 1.3333333333333333);
        // Both limits are strict. With lengthX 0.002 the slabs are x below 4.4e-5 and x above
        // 0.001956.
        const bool inlet = pore.x < lengthX * 0.022;
        const bool outlet = lengthX - lengthX * 0.022 < pore.x;
        EXPECT_EQ(pore.isInlet, inlet ? 1 : 0);
        EXPECT_EQ(pore.isOutlet, outlet ? 1 : 0);
        if (inlet) {
            inlets.push_back(pore.id);
        }
        if (outlet) {
            outlets.push_back(pore.id);
        }
        EXPECT_EQ(pore.freeConnections, inlet || outlet ? 2 : 3);
    }
    ASSERT_FALSE(inlets.empty());
    ASSERT_FALSE(outlets.empty());
    EXPECT_EQ(network.inletPores, inlets);
    EXPECT_EQ(network.outletPores, outlets);
    EXPECT_EQ(network.pores[400].id, 401);
    EXPECT_EQ(network.pores[400].radius, 1.92e-05);
    EXPECT_EQ(network.pores[401].id, 402);
    EXPECT_EQ(network.pores[401].radius, 1.92e-05);

    // Inlet throats first, reservoir at pore1; then outlet throats, reservoir at pore2.
    const std::size_t boundary = inlets.size() + outlets.size();
    ASSERT_EQ(network.throatCount(), boundary);
    ASSERT_EQ(network.sizeKeysByThroat.size(), boundary);
    for (std::size_t k = 0; k < boundary; ++k) {
        const Throat throat = network.throat(k);
        const bool inlet = k < inlets.size();
        const int poreId = inlet ? inlets[k] : outlets[k - inlets.size()];
        const Pore& pore = network.poreById(poreId);
        EXPECT_EQ(throat.id, static_cast<int>(k) + 1);
        EXPECT_EQ(throat.pore1.id, inlet ? 401 : poreId);
        EXPECT_EQ(throat.pore2.id, inlet ? poreId : 402);
        EXPECT_EQ(throat.pore1.length, inlet ? 3.61e-05 : pore.length);
        EXPECT_EQ(throat.pore2.length, inlet ? pore.length : 3.61e-05);
        EXPECT_EQ(network.throatSizeKey(network.throatLinks[k]), sizeKeyOf(pore));
        EXPECT_EQ(network.sizeKeysByThroat[k], sizeKeyOf(pore));
    }
    const auto b = static_cast<std::int64_t>(boundary);
    // Each boundary throat uses up one connection, and the rest pair up two to a throat. With 17
    // boundary throats: 17 + (1200 - 17) / 2 = 608.
    EXPECT_EQ(network.expectedThroats, b + (400 * 3 - b) / 2);
    EXPECT_EQ(console.str(),
              "\nTotal number of inlet pores =\t\t\t" + std::to_string(inlets.size())
                  + "\nTotal number of outlet pores =\t\t\t" + std::to_string(outlets.size()) + "\n\n");
}

TEST(PlacePores, ExpectedThroatsTruncateTowardZero)
{
    // Find a seed that puts exactly four of 40 pores in the slabs, then give
    // the pores a coordination sum of 1: 4 + (1 - 4) / 2 = 3.
    constexpr std::uint32_t seedsTried = 1000;
    std::optional<NetworkGenerator> found;
    for (std::uint32_t seed = 0; seed < seedsTried && !found; ++seed) {
        std::vector<PoreDataRow> rows = rowsWithCoordination(40, 0);
        // Row 17 becomes pore 18, which the last check therefore skips.
        rows[17].coordinationNumber = 1;
        NetworkGenerator network = networkWithRows(rows, 1.0);
        MersenneTwister generator;
        generator.seedWithWord(seed);
        network.placePores(generator);
        // placePores makes only boundary throats, so this counts the pores in the slabs.
        if (network.throatCount() == 4) {
            found = std::move(network);
        }
    }
    ASSERT_TRUE(found) << "no seed below " << seedsTried << " puts exactly four of 40 pores in the slabs";
    // Rounding down instead would turn -3 / 2 into -2 and give 2.
    EXPECT_EQ(found->expectedThroats, 3);
    for (const int id : found->inletPores) {
        if (id != 18) {
            // Coordination 0 less the reservoir throat: the count goes below zero and is not
            // clamped.
            EXPECT_EQ(found->poreById(id).freeConnections, -1);
        }
    }
}

TEST(PlacePores, NoPores)
{
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    NetworkGenerator network = networkWithRows({}, 1.0);
    MersenneTwister generator;
    generator.seedWithWord(1u);
    network.placePores(generator, transcript);
    ASSERT_EQ(network.pores.size(), 2u);
    // With no pores in front of them, the reservoirs take ids numPores + 1 and numPores + 2.
    EXPECT_EQ(network.pores[0].id, 1);
    EXPECT_EQ(network.pores[1].id, 2);
    EXPECT_TRUE((network.throatCount() == 0));
    EXPECT_EQ(network.expectedThroats, 0);
    EXPECT_EQ(console.str(), "\nTotal number of inlet pores =\t\t\t0\nTotal number of outlet pores =\t\t\t0\n\n");
    // Nothing was drawn.
    MersenneTwister untouched;
    untouched.seedWithWord(1u);
    EXPECT_EQ(generator.nextWord(), untouched.nextWord());
}

} // namespace
} // namespace eqnet

#include <gtest/gtest.h>

#include <string>

#include "base/RunError.h"
#include "network/SampleStatistics.h"

namespace eqnet {
namespace {

Throat throatBetween(int id, ThroatEnd pore1, ThroatEnd pore2, double radius)
{
    Throat throat;
    throat.id = id;
    throat.pore1 = pore1;
    throat.pore2 = pore2;
    throat.radius = radius;
    throat.shapeFactor = 0.02 + radius;
    throat.totalLength = 1e-4 + radius;
    throat.length = 5e-5 + radius;
    throat.volume = 1e-15 * radius;
    return throat;
}

// Three pores, as a reader leaves a finished network: pore 1 between the
// inlet reservoir and pore 2, pore 2 between pore 1 and the outlet
// reservoir, pore 3 without any throat. The reservoir ends carry lengths
// that must not count.
Network handMadeNetwork()
{
    Network network;
    network.numPores = 3;
    network.lengthX = 1e-3;
    network.lengthY = 2e-3;
    network.lengthZ = 4e-3;
    const int coordination[] = {2, 2, 0};
    for (int id = 1; id <= 3; ++id) {
        Pore pore;
        pore.id = id;
        pore.coordinationNumber = coordination[id - 1];
        pore.volume = 1e-14 * id;
        pore.radius = 1e-5 * id;
        pore.shapeFactor = 0.03 + 0.001 * id;
        pore.length = 99.0; // a generating run's value; the statistics take the throats' lengths
        network.pores.push_back(pore);
    }
    network.addThroat(throatBetween(1, {-1, 9e-5}, {1, 2e-5}, 1e-6));
    network.addThroat(throatBetween(2, {1, 4e-5}, {2, 1e-5}, 2e-6));
    network.addThroat(throatBetween(3, {2, 3e-5}, {0, 7e-5}, 3e-6));
    return network;
}

TEST(SampleStatistics, HandMadeNetworkGivesTheRowsWorkedByHand)
{
    const Network network = handMadeNetwork();
    const Statistics statistics = sampleStatistics(network);

    EXPECT_EQ(statistics.lengthX, 1e-3);
    EXPECT_EQ(statistics.lengthY, 2e-3);
    EXPECT_EQ(statistics.lengthZ, 4e-3);
    ASSERT_EQ(statistics.pores.size(), 3u);
    ASSERT_EQ(statistics.throats.size(), 3u);

    // Pore 1: pore 2 of throat 1 (the inlet throat), pore 1 of throat 2.
    // Pore 2: pore 2 of throat 2, pore 1 of throat 3 (the outlet throat).
    // Pore 3: no throat, so the mean over the four pore ends in throat order.
    const double lengths[] = {(2e-5 + 4e-5) / 2.0, (1e-5 + 3e-5) / 2.0, (((2e-5 + 4e-5) + 1e-5) + 3e-5) / 4.0};
    const int coordination[] = {2, 2, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        const PoreDataRow& row = statistics.pores[k];
        const double id = static_cast<double>(k + 1);
        EXPECT_EQ(row.coordinationNumber, coordination[k]) << "pore " << k + 1;
        EXPECT_EQ(row.volume, 1e-14 * id);
        EXPECT_EQ(row.radius, 1e-5 * id);
        EXPECT_EQ(row.shapeFactor, 0.03 + 0.001 * id);
        EXPECT_EQ(row.length, lengths[k]) << "pore " << k + 1;
    }
    // Throat rows in throat order, the two reservoir throats included.
    for (std::size_t k = 0; k < 3; ++k) {
        const ThroatDataRow& row = statistics.throats[k];
        const Throat throat = network.throat(k);
        EXPECT_EQ(row.radius, 1e-6 * static_cast<double>(k + 1)) << "throat " << k + 1;
        EXPECT_EQ(row.shapeFactor, throat.shapeFactor);
        EXPECT_EQ(row.totalLength, throat.totalLength);
        EXPECT_EQ(row.length, throat.length);
        EXPECT_EQ(row.volume, throat.volume);
    }
}

TEST(SampleStatistics, PoreWithOnlyAReservoirThroatTakesItsOwnSide)
{
    Network network = handMadeNetwork();
    // only the inlet throat of pore 1
    network.throatLinks.resize(1);
    network.throatSides.resize(1);
    network.throatClay.resize(1);
    const Statistics statistics = sampleStatistics(network);
    EXPECT_EQ(statistics.pores[0].length, 2e-5);
    // The inlet's end gives no length: pores 2 and 3 take pore 1's side.
    EXPECT_EQ(statistics.pores[1].length, 2e-5);
    EXPECT_EQ(statistics.pores[2].length, 2e-5);
}

TEST(SampleStatistics, NetworkWithoutThroatsGivesZeroLengthsAndNoThroatRows)
{
    Network network = handMadeNetwork();
    network.throatLinks.clear();
    network.throatSides.clear();
    network.throatClay.clear();
    const Statistics statistics = sampleStatistics(network);
    ASSERT_EQ(statistics.pores.size(), 3u);
    EXPECT_TRUE(statistics.throats.empty());
    for (const PoreDataRow& row : statistics.pores) {
        EXPECT_EQ(row.length, 0.0);
    }
}

TEST(SampleStatistics, ThroatEndThatIsNoPoreIsAnErrorNamingTheThroat)
{
    Network network = handMadeNetwork();
    network.throatLinks[1].pore2 = 7;
    try {
        sampleStatistics(network);
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "throat 2: end 7 is neither a pore (1 to 3) nor a reservoir (-1 inlet, 0 outlet)");
    }
}

} // namespace
} // namespace eqnet

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "FlowNetworks.h"
#include "flow/ConductanceMatrix.h"
#include "flow/ConductanceSolve.h"
#include "flow/FieldSolves.h"
#include "flow/FlowingCluster.h"

namespace eqnet {
namespace {

using testing::FlowPore;
using testing::FlowThroat;

// A box of nx × ny × nz pores joined to their neighbours, with what the
// assembly must merge or skip: a second throat beside some, a throat from
// a pore to itself, a throat joining the two reservoirs, and two pores
// joined to each other only (left out of the solve).
Network mixedLattice(int nx, int ny, int nz)
{
    const int count = nx * ny * nz;
    const std::vector<FlowPore> pores(static_cast<std::size_t>(count + 2), FlowPore{2e-5, 0.05});
    std::vector<FlowThroat> throats = testing::latticeThroats(nx, ny, nz, 7);
    auto join = [&](int from, int to) { throats.push_back({from, to, 1e-5, 0.05, 1e-4, 1e-5, 1e-5}); };
    const int inside = 1 + 1 + nx * (1 + ny); // the pore at (1, 1, 1)
    join(inside, inside);
    join(-1, 0);
    join(count + 1, count + 2);
    return testing::flowNetwork(1e-3, 1e-3, 1e-3, pores, throats);
}

bool sameBits(const std::vector<double>& a, const double* b, std::size_t count)
{
    return a.size() == count && std::memcmp(a.data(), b, count * sizeof(double)) == 0;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The pair of systems is each conductance's own system, bit for bit: the
// shared pattern, the values, the right sides and the direct fluxes.
TEST(FieldSolves, SystemPairIsEachConductancesOwnSystem)
{
    const Network network = mixedLattice(30, 20, 10);
    const FlowingCluster flowing = findFlowingCluster(network);
    const ThroatEnds ends = throatEndsOf(network);
    const std::vector<double> first = testing::spreadConductances(network.throatCount(), 7, 97);
    const std::vector<double> second = testing::spreadConductances(network.throatCount(), 11, 1u << 30);
    for (const int threads : {1, 3}) {
        const SystemPair pair = assembleConductanceSystems(ends, flowing, first, second, threads);
        ASSERT_EQ(pair.rows, flowing.unknowns);
        for (std::size_t s = 0; s < 2; ++s) {
            const LinearSystem alone = assembleConductanceSystem(ends, flowing, s == 0 ? first : second, 1);
            const auto entries = static_cast<std::size_t>(alone.matrix.nonZeros());
            ASSERT_EQ(static_cast<std::size_t>(pair.entries), entries);
            EXPECT_EQ(std::memcmp(pair.outer.data(), alone.matrix.outerIndexPtr(), pair.outer.size() * sizeof(int)), 0);
            EXPECT_EQ(std::memcmp(pair.inner.get(), alone.matrix.innerIndexPtr(), entries * sizeof(int)), 0);
            EXPECT_EQ(std::memcmp(pair.values[s].get(), alone.matrix.valuePtr(), entries * sizeof(double)), 0)
                << s << " " << threads;
            EXPECT_TRUE(sameBits(pair.rightSide[s], alone.rightSide.data(), static_cast<std::size_t>(pair.rows)));
            EXPECT_TRUE(sameBits(pair.directFlux[s], alone.directFlux));
        }
    }
}

// The two solves give the figures and potentials of solveConductanceNetwork
// on any thread count, and read nothing of the ends, the cluster or the
// conductances once assembled.
TEST(FieldSolves, BothSolvesAreTheOneAtATimeSolvesAndReadNothingAfterAssembly)
{
    const Network network = mixedLattice(60, 30, 20);
    const FlowingCluster flowing = findFlowingCluster(network);
    const ThroatEnds ends = throatEndsOf(network);
    const std::vector<double> hydraulic = testing::spreadConductances(network.throatCount(), 3, 1u << 30);
    const std::vector<double> electrical = testing::spreadConductances(network.throatCount(), 5, 1u << 30);
    std::vector<double> pressureAlone;
    std::vector<double> voltageAlone;
    const SolveFigures pressure = solveConductanceNetwork(ends, flowing, hydraulic, "pressure", pressureAlone, 1);
    const SolveFigures voltage = solveConductanceNetwork(ends, flowing, electrical, "voltage", voltageAlone, 1);
    ASSERT_GT(pressure.iterations, 1);
    for (const int threads : {1, 2, 5}) {
        std::vector<ThroatLink> links(network.throatLinks.begin(), network.throatLinks.end());
        FlowingCluster cluster = flowing;
        std::vector<double> hydraulicCopy = hydraulic;
        std::vector<double> electricalCopy = electrical;
        int calls = 0;
        std::vector<double> pressures;
        std::vector<double> voltages;
        const FieldSolves both
            = solvePressureAndVoltage(ThroatEnds{network.numPores, links}, cluster, hydraulicCopy, electricalCopy,
                                      pressures, voltages, threads, [&] {
                                          ++calls;
                                          const double nan = std::numeric_limits<double>::quiet_NaN();
                                          std::fill(links.begin(), links.end(), ThroatLink{});
                                          std::fill(cluster.unknownOfPore.begin(), cluster.unknownOfPore.end(), -1);
                                          std::fill(hydraulicCopy.begin(), hydraulicCopy.end(), nan);
                                          std::fill(electricalCopy.begin(), electricalCopy.end(), nan);
                                      });
        EXPECT_EQ(calls, 1);
        for (const auto& [solved, alone] : {std::pair{both.pressure, pressure}, std::pair{both.voltage, voltage}}) {
            EXPECT_EQ(solved.iterations, alone.iterations) << threads;
            EXPECT_TRUE(sameBits(solved.inletFlux, alone.inletFlux)) << threads;
            EXPECT_TRUE(sameBits(solved.outletFlux, alone.outletFlux)) << threads;
            EXPECT_TRUE(sameBits(solved.relativeResidual, alone.relativeResidual)) << threads;
        }
        EXPECT_TRUE(sameBits(pressures, pressureAlone.data(), pressureAlone.size())) << threads;
        EXPECT_TRUE(sameBits(voltages, voltageAlone.data(), voltageAlone.size())) << threads;
    }
}

} // namespace
} // namespace eqnet

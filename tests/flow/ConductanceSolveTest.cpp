#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FlowNetworks.h"
#include "flow/ConductanceSolve.h"
#include "flow/FlowingCluster.h"

namespace eqnet {
namespace {

using testing::FlowPore;
using testing::FlowThroat;

// A lattice of nx × ny × nz pores, inlet at x = 0 and outlet at the far
// side: large enough for several multigrid levels and many chunks of rows.
Network latticeOf(int nx, int ny, int nz)
{
    const std::vector<FlowPore> pores(static_cast<std::size_t>(nx * ny * nz), FlowPore{2e-5, 0.05});
    return testing::flowNetwork(1e-3, 1e-3, 1e-3, pores, testing::latticeThroats(nx, ny, nz));
}

// The whole-matrix solve gives the same bits on any number of threads:
// fluxes, iterations and every potential.
TEST(ConductanceSolve, WholeMatrixSolveIsTheSameOnAnyThreadCount)
{
    const Network network = latticeOf(60, 40, 20);
    const FlowingCluster cluster = findFlowingCluster(network);
    const std::vector<double> conductance = testing::spreadConductances(network.throatCount(), 12345, 0);
    std::vector<double> alone;
    const SolveFigures one = solveConductanceNetwork(network, cluster, conductance, "pressure", alone, 1);
    ASSERT_EQ(alone.size(), static_cast<std::size_t>(cluster.unknowns));
    EXPECT_GT(one.iterations, 1);
    EXPECT_GT(one.flux, 0.0);
    for (const int threads : {2, 4, 7}) {
        std::vector<double> shared;
        const SolveFigures many = solveConductanceNetwork(network, cluster, conductance, "pressure", shared, threads);
        EXPECT_EQ(many.iterations, one.iterations) << threads;
        EXPECT_EQ(std::memcmp(&many.flux, &one.flux, sizeof(double)), 0) << threads;
        EXPECT_EQ(std::memcmp(&many.inletFlux, &one.inletFlux, sizeof(double)), 0) << threads;
        ASSERT_EQ(shared.size(), alone.size());
        EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(double)), 0) << threads;
    }
}

} // namespace
} // namespace eqnet

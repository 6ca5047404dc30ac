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
    std::vector<FlowPore> pores(static_cast<std::size_t>(nx * ny * nz), FlowPore{2e-5, 0.05});
    std::vector<FlowThroat> throats;
    auto id = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
    auto join = [&](int from, int to) { throats.push_back({from, to, 1e-5, 0.05, 1e-4, 1e-5, 1e-5}); };
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            join(-1, id(0, j, k));
            join(id(nx - 1, j, k), 0);
            for (int i = 0; i < nx; ++i) {
                if (i + 1 < nx) {
                    join(id(i, j, k), id(i + 1, j, k));
                }
                if (j + 1 < ny) {
                    join(id(i, j, k), id(i, j + 1, k));
                }
                if (k + 1 < nz) {
                    join(id(i, j, k), id(i, j, k + 1));
                }
            }
        }
    }
    return testing::flowNetwork(1e-3, 1e-3, 1e-3, pores, throats);
}

// Conductances spread over four decades, from a fixed sequence.
std::vector<double> spreadConductances(std::size_t count)
{
    std::vector<double> conductance(count);
    std::uint64_t state = 12345;
    for (double& value : conductance) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        value = 1e-14 * (1.0 + static_cast<double>(state >> 40) / 1677.7216);
    }
    return conductance;
}

// The whole-matrix solve gives the same bits on any number of threads:
// fluxes, iterations and every potential.
TEST(ConductanceSolve, WholeMatrixSolveIsTheSameOnAnyThreadCount)
{
    const Network network = latticeOf(60, 40, 20);
    const FlowingCluster cluster = findFlowingCluster(network);
    const std::vector<double> conductance = spreadConductances(network.throatCount());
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

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "FlowNetworks.h"
#include "flow/FlowAxis.h"

namespace eqnet {
namespace {

using testing::FlowPore;
using testing::FlowThroat;

constexpr double spacing = 1e-4;
constexpr double poreRadius = 2e-5;
constexpr double poreShape = 0.04;

// A lattice of identical pores and throats, nx × ny × nz pores spaced
// evenly in a box of those counts times the spacing; the x faces have the
// conduits that the other axes get: a throat of the mean radius and shape
// of the pore's throats over the distance from its centre to the face. Along y it is then the
// lattice with nx and ny swapped along x, and so on.
Network lattice(int nx, int ny, int nz)
{
    const auto id = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
    std::vector<FlowPore> pores(static_cast<std::size_t>(nx * ny * nz), FlowPore{poreRadius, poreShape, 1e-13, 0.0});
    std::vector<FlowThroat> throats;
    const FlowThroat interior{0, 0, 1e-5, 0.03, 5e-5, 2.5e-5, 2.5e-5, 1e-14, 0.0};
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                for (const std::array<int, 3> step : {std::array{1, 0, 0}, std::array{0, 1, 0}, std::array{0, 0, 1}}) {
                    if (i + step[0] < nx && j + step[1] < ny && k + step[2] < nz) {
                        FlowThroat throat = interior;
                        throat.pore1 = id(i, j, k);
                        throat.pore2 = id(i + step[0], j + step[1], k + step[2]);
                        throats.push_back(throat);
                    }
                }
                const FlowThroat face{0, 0, interior.radius, interior.shapeFactor, spacing / 2, 0.0, 0.0};
                if (i == 0) {
                    throats.push_back({-1, id(i, j, k), face.radius, face.shapeFactor, face.length, 0.0, 0.0});
                }
                if (i == nx - 1) {
                    throats.push_back({id(i, j, k), 0, face.radius, face.shapeFactor, face.length, 0.0, 0.0});
                }
            }
        }
    }
    Network network = testing::flowNetwork(nx * spacing, ny * spacing, nz * spacing, pores, throats);
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                Pore& pore = network.poreById(id(i, j, k));
                pore.x = (i + 0.5) * spacing;
                pore.y = (j + 0.5) * spacing;
                pore.z = (k + 0.5) * spacing;
            }
        }
    }
    return network;
}

TEST(FlowAxis, AlongYOrZALatticeFlowsAsTheTurnedLatticeAlongX)
{
    const Network network = lattice(5, 4, 3);
    const FlowResult x = computeFlowAlong(network, FlowAxis::x);
    ASSERT_TRUE(x.flows);
    EXPECT_EQ(x.permeability, computeFlow(network).permeability); // along x: the network as it is
    struct Case {
        FlowAxis axis;
        Network turned; // the same lattice with the axis's count along x
        int layer; // pores on one face of the axis
    };
    const Case cases[] = {{FlowAxis::y, lattice(4, 5, 3), 5 * 3}, {FlowAxis::z, lattice(3, 4, 5), 5 * 4}};
    const int interiorThroats = 4 * 4 * 3 + 5 * 3 * 3 + 5 * 4 * 2;
    for (const Case& c : cases) {
        const FlowResult along = computeFlowAlong(network, c.axis);
        const FlowResult expected = computeFlow(c.turned);
        ASSERT_TRUE(along.flows) << axisName(c.axis);
        EXPECT_EQ(along.options.axis, c.axis);
        EXPECT_NEAR(along.permeability / expected.permeability, 1.0, 1e-9) << axisName(c.axis);
        EXPECT_NEAR(along.formationFactor / expected.formationFactor, 1.0, 1e-9) << axisName(c.axis);
        EXPECT_NE(along.permeability, x.permeability);
        EXPECT_EQ(along.porosity, x.porosity);
        // The x faces' throats are closed; each face of the axis has one
        // layer of boundary pores, as many per area as the x faces.
        EXPECT_EQ(along.flowingPores, 60);
        EXPECT_EQ(along.flowingThroats, interiorThroats + 2 * c.layer) << axisName(c.axis);
    }
    // A cube of the lattice is the same along every axis.
    const Network cube = lattice(3, 3, 3);
    const double kx = computeFlow(cube).permeability;
    EXPECT_NEAR(computeFlowAlong(cube, FlowAxis::y).permeability / kx, 1.0, 1e-9);
    EXPECT_NEAR(computeFlowAlong(cube, FlowAxis::z).permeability / kx, 1.0, 1e-9);
}

// Two pores joined to the x reservoirs only, one of each, both at the low y
// face: nothing joins the x faces, and along y only pore 1 (the nearer to
// each y face, by id on a tie) flows, through the conduits the y faces give
// it; pore 2's throat to the x outlet is closed.
TEST(FlowAxis, ThroatsToTheXReservoirsAreClosedAlongY)
{
    std::vector<FlowPore> pores(2, FlowPore{poreRadius, poreShape});
    Network pair = testing::flowNetwork(2 * spacing, 2 * spacing, spacing, pores,
                                        {{-1, 1, 1e-5, 0.03, 5e-5, 0.0, 0.0}, {2, 0, 1e-5, 0.03, 5e-5, 0.0, 0.0}});
    pair.poreById(1).x = 0.5 * spacing;
    pair.poreById(1).y = 0.5 * spacing;
    pair.poreById(2).x = 1.5 * spacing;
    pair.poreById(2).y = 0.5 * spacing;
    EXPECT_FALSE(computeFlowAlong(pair, FlowAxis::x).flows);
    const FlowResult along = computeFlowAlong(pair, FlowAxis::y);
    EXPECT_TRUE(along.flows);
    EXPECT_EQ(along.flowingPores, 1);
    EXPECT_EQ(along.leftOutPores, 1);
    EXPECT_EQ(along.flowingThroats, 2);
}

} // namespace
} // namespace eqnet

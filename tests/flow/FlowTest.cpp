#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FlowNetworks.h"
#include "base/RunError.h"
#include "flow/Conductance.h"
#include "flow/Flow.h"

namespace eqnet {
namespace {

using testing::flowNetwork;
using testing::FlowPore;
using testing::FlowThroat;

constexpr double pi = std::numbers::pi;

TEST(Conductance, ShapeClassesAndTheirShapeFactors)
{
    const double equilateral = std::sqrt(3.0) / 36.0;
    struct Case {
        double shapeFactor;
        ElementShape shape;
        double used;
    };
    const Case cases[] = {
        {0.03, ElementShape::triangle, 0.03},
        {equilateral - 5e-5, ElementShape::triangle, equilateral - 5e-5},
        {equilateral, ElementShape::triangle, equilateral - 5e-5},
        {equilateral + 1e-5, ElementShape::triangle, equilateral - 5e-5},
        {equilateral + 2e-5, ElementShape::square, 1.0 / 16.0},
        {0.0699, ElementShape::square, 1.0 / 16.0},
        {0.07, ElementShape::circle, 1.0 / (4.0 * pi)},
        {0.0796, ElementShape::circle, 1.0 / (4.0 * pi)},
    };
    for (const Case& c : cases) {
        const CrossSection section = crossSectionOf(2e-5, c.shapeFactor);
        EXPECT_EQ(section.shape, c.shape) << c.shapeFactor;
        EXPECT_EQ(section.shapeFactor, c.used) << c.shapeFactor;
        EXPECT_DOUBLE_EQ(section.area, 4e-10 / (4.0 * c.used)) << c.shapeFactor;
    }
    // Per length: 0.6 A² G* (triangle), 0.5623 A² G* (square), π R⁴ / 8
    // (circle); electrical A / ρw.
    const FlowOptions water{2.0, 1.0};
    const ElementConductance triangle = elementConductance(1e-5, 0.03, water);
    EXPECT_DOUBLE_EQ(triangle.hydraulic, 1.25e-20);
    EXPECT_DOUBLE_EQ(triangle.electrical, 1e-10 / 0.12 / 2.0);
    const ElementConductance square = elementConductance(1e-5, 0.05, water);
    EXPECT_DOUBLE_EQ(square.hydraulic, 0.5623e-20);
    EXPECT_DOUBLE_EQ(square.electrical, 4e-10 / 2.0);
    const ElementConductance circle = elementConductance(1e-5, 0.08, water);
    EXPECT_DOUBLE_EQ(circle.hydraulic, pi * 1e-20 / 8.0);
    EXPECT_DOUBLE_EQ(circle.electrical, pi * 1e-10 / 2.0);
}

// inlet -(t1)- pore 1 -(t2)- pore 2 -(t3)- outlet, with a triangular,
// a circular and a square throat and a circular and a square pore. The
// reservoir sides have lengths that must add nothing.
std::vector<FlowPore> chainPores(double clay)
{
    return {{2e-5, 0.08, 3e-13, clay}, {3e-5, 0.06, 5e-13, clay}};
}

std::vector<FlowThroat> chainThroats(double clay)
{
    return {{-1, 1, 1e-5, 0.03, 1e-4, 7e-5, 2e-5, 1e-14, clay},
            {1, 2, 1.5e-5, 0.08, 2e-4, 2e-5, 3e-5, 2e-14, clay},
            {2, 0, 1e-5, 0.05, 1e-4, 3e-5, 9e-5, 1e-14, clay}};
}

Network chain(double clay = 0.0)
{
    return flowNetwork(1e-3, 5e-4, 5e-4, chainPores(clay), chainThroats(clay));
}

// The series rule worked by hand. Hydraulic conductances per length:
// triangle G = 0.03: A = R²/0.12, 0.6 A² G = 1.25 R⁴; square: 0.5623 R⁴;
// circle: π R⁴ / 8. Electrical: A = R²/0.12, 4 R², π R².
TEST(Flow, ChainOfConduitsInSeries)
{
    const double t1 = 1e-4 / (1.25 * 1e-20) + 2e-5 / (pi * 16e-20 / 8.0);
    const double t2 = 2e-4 / (pi * 5.0625e-20 / 8.0) + 2e-5 / (pi * 16e-20 / 8.0) + 3e-5 / (0.5623 * 81e-20);
    const double t3 = 1e-4 / (0.5623 * 1e-20) + 3e-5 / (0.5623 * 81e-20);
    const double flow = 1.0 / (t1 + t2 + t3);
    const double permeability = flow * 1e-3 / (5e-4 * 5e-4);

    const double e1 = 1e-4 / (1e-10 / 0.12) + 2e-5 / (pi * 4e-10);
    const double e2 = 2e-4 / (pi * 2.25e-10) + 2e-5 / (pi * 4e-10) + 3e-5 / (4.0 * 9e-10);
    const double e3 = 1e-4 / (4.0 * 1e-10) + 3e-5 / (4.0 * 9e-10);
    const double current = 1.0 / (e1 + e2 + e3);
    const double formationFactor = 5e-4 * 5e-4 / (current * 1e-3);

    const FlowResult result = computeFlow(chain());
    ASSERT_TRUE(result.flows);
    EXPECT_NEAR(result.permeability / permeability, 1.0, 1e-12);
    EXPECT_NEAR(result.permeabilityMilliDarcy * 9.869233e-16 / permeability, 1.0, 1e-12);
    EXPECT_NEAR(result.formationFactor / formationFactor, 1.0, 1e-12);
    EXPECT_NEAR(result.pressure.inletFlux / flow, 1.0, 1e-12);
    EXPECT_NEAR(result.pressure.outletFlux / flow, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(result.porosity, (8e-13 + 4e-14) / 2.5e-10);
    EXPECT_DOUBLE_EQ(result.porosityWithoutClay, result.porosity);
    EXPECT_EQ(result.flowingPores, 2);
    EXPECT_EQ(result.flowingThroats, 3);
    EXPECT_EQ(result.leftOutPores, 0);
    EXPECT_EQ(result.leftOutThroats, 0);

    // The water's resistivity scales the current, not the formation factor.
    const FlowResult salty = computeFlow(chain(), FlowOptions{0.25, 1.0});
    EXPECT_NEAR(salty.formationFactor / formationFactor, 1.0, 1e-12);
    EXPECT_NEAR(salty.voltage.flux / (4.0 * current), 1.0, 1e-12);
}

// Clay conducts electricity in parallel with each conduit, over its whole
// length, a pore's clay counted in each of its throats: F falls, K stays.
TEST(Flow, ClayChangesTheFormationFactorAndNotThePermeability)
{
    const double clay = 1e-14;
    const Network clean = chain();
    const Network clayey = chain(clay);
    const FlowResult withoutClay = computeFlow(clean);
    const FlowResult withClay = computeFlow(clayey, FlowOptions{1.0, 4.0});
    EXPECT_EQ(withClay.permeability, withoutClay.permeability);
    EXPECT_LT(withClay.formationFactor, withoutClay.formationFactor);

    const double e1 = 1.0 / (1e-4 / (1e-10 / 0.12) + 2e-5 / (pi * 4e-10)) + 2.0 * clay / (1.2e-4 * 1.2e-4 * 4.0);
    const double e2 = 1.0 / (2e-4 / (pi * 2.25e-10) + 2e-5 / (pi * 4e-10) + 3e-5 / (4.0 * 9e-10))
        + 3.0 * clay / (2.5e-4 * 2.5e-4 * 4.0);
    const double e3 = 1.0 / (1e-4 / (4.0 * 1e-10) + 3e-5 / (4.0 * 9e-10)) + 2.0 * clay / (1.3e-4 * 1.3e-4 * 4.0);
    const double current = 1.0 / (1.0 / e1 + 1.0 / e2 + 1.0 / e3);
    EXPECT_NEAR(withClay.formationFactor / (5e-4 * 5e-4 / (current * 1e-3)), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(withClay.porosity, (8e-13 + 4e-14 + 5.0 * clay) / 2.5e-10);
    EXPECT_DOUBLE_EQ(withClay.porosityWithoutClay, withoutClay.porosity);
}

// N³ pores on a cubic lattice of spacing a, joined to their six neighbours
// by identical circular tubes (pore sides of length 0), the first layer to
// the inlet and the last to the outlet by tubes of length a/2. Every layer
// is at one pressure, so K = π r⁴ / (8 a²) and F = a² / (π r²).
// A generated network's throats share table rows and derive their side
// lengths and clay: the porosity sums each throat's volume and clay as the
// whole throat has them, for every way of giving the clay.
TEST(Flow, PorosityOfThroatsOnSharedRowsMatchesTheWholeThroats)
{
    Network network;
    network.lengthX = 2e-4;
    network.lengthY = 1e-4;
    network.lengthZ = 1e-4;
    network.numPores = 2;
    for (int id = 1; id <= 2; ++id) {
        Pore pore;
        pore.id = id;
        pore.volume = 3e-14 * id;
        pore.clayVolume = 1e-15 * id;
        pore.length = 1e-5;
        network.pores.push_back(pore);
    }
    network.throatData = {{1e-6, 1e-4, 5e-5, 7e-14, 0.02}, {2e-6, 1e-4, 5e-5, 1.1e-13, 0.03}};
    network.throatLinks = {{-1, 1, 1}, {1, 2, 0}, {2, 0, 1}, {1, 2, ThroatLink::noRow}};
    const double box = 2e-12;
    auto expected = [&] {
        double volume = 3e-14 + 6e-14;
        double clay = 1e-15 + 2e-15;
        for (std::size_t t = 0; t < network.throatCount(); ++t) {
            volume += network.throat(t).volume;
            clay += network.throat(t).clayVolume;
        }
        return std::pair{(volume + clay) / box, volume / box};
    };
    struct Case {
        std::optional<double> share;
        std::vector<double> ownClay;
    };
    const Case cases[] = {{std::nullopt, {}}, {0.3, {}}, {std::nullopt, {1e-15, 2e-15, 3e-15, 4e-15}}};
    for (const Case& c : cases) {
        network.throatClayShare = c.share;
        network.throatClay = c.ownClay;
        const auto [porosity, withoutClay] = networkPorosity(network);
        EXPECT_EQ(porosity, expected().first);
        EXPECT_EQ(withoutClay, expected().second);
        EXPECT_GT(porosity, withoutClay);
    }
}

TEST(Flow, CubicLatticeOfIdenticalTubes)
{
    constexpr int n = 6;
    const double a = 1e-4;
    const double r = 1e-5;
    const double tubeVolume = pi * r * r * a;
    std::vector<FlowPore> pores(static_cast<std::size_t>(n * n * n), FlowPore{2e-5, 0.08, 1e-13, 0.0});
    std::vector<FlowThroat> throats;
    auto id = [](int i, int j, int k) { return 1 + i + n * (j + n * k); };
    auto tube = [&](int from, int to, double length) {
        throats.push_back({from, to, r, 1.0 / (4.0 * pi), length, 0.0, 0.0, tubeVolume * length / a});
    };
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            tube(-1, id(0, j, k), a / 2.0);
            for (int i = 0; i < n; ++i) {
                if (i + 1 < n) {
                    tube(id(i, j, k), id(i + 1, j, k), a);
                }
                if (j + 1 < n) {
                    tube(id(i, j, k), id(i, j + 1, k), a);
                }
                if (k + 1 < n) {
                    tube(id(i, j, k), id(i, j, k + 1), a);
                }
            }
            tube(id(n - 1, j, k), 0, a / 2.0);
        }
    }
    const double edge = n * a;
    const FlowResult result = computeFlow(flowNetwork(edge, edge, edge, pores, throats));
    EXPECT_NEAR(result.permeability / (pi * r * r * r * r / (8.0 * a * a)), 1.0, 1e-9);
    EXPECT_NEAR(result.formationFactor / (a * a / (pi * r * r)), 1.0, 1e-9);
    EXPECT_EQ(result.flowingPores, n * n * n);
    EXPECT_EQ(result.flowingThroats, static_cast<std::int64_t>(throats.size()));
    const double volume = n * n * n * 1e-13 + (3.0 * n * n * (n - 1) + n * n) * tubeVolume;
    EXPECT_NEAR(result.porosity / (volume / (edge * edge * edge)), 1.0, 1e-12);
}

// Clusters that do not join inlet to outlet and a dead-end branch change
// nothing in K or F; the left-out clusters count in the porosity.
TEST(Flow, OnlyTheSpanningClusterFlowsAndDeadEndsCarryNothing)
{
    const FlowResult alone = computeFlow(chain());

    std::vector<FlowPore> pores = chainPores(0.0);
    std::vector<FlowThroat> throats = chainThroats(0.0);
    pores.push_back({2e-5, 0.03, 1e-13}); // 3: dead end off pore 1
    pores.push_back({2e-5, 0.03, 1e-13}); // 4: dead end off pore 3
    pores.push_back({2e-5, 0.03, 1e-13}); // 5, 6: a pair touching only the inlet
    pores.push_back({2e-5, 0.03, 1e-13});
    pores.push_back({2e-5, 0.03, 1e-13}); // 7: touching only the outlet
    pores.push_back({2e-5, 0.03, 1e-13}); // 8: no throat at all
    throats.push_back({1, 3, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({3, 4, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({-1, 5, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({5, 6, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({-1, 6, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({7, 0, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    const FlowResult result = computeFlow(flowNetwork(1e-3, 5e-4, 5e-4, pores, throats));
    EXPECT_NEAR(result.permeability / alone.permeability, 1.0, 1e-12);
    EXPECT_NEAR(result.formationFactor / alone.formationFactor, 1.0, 1e-12);
    EXPECT_EQ(result.flowingPores, 4);
    EXPECT_EQ(result.flowingThroats, 5);
    EXPECT_EQ(result.leftOutPores, 4);
    EXPECT_EQ(result.leftOutThroats, 4);
    EXPECT_DOUBLE_EQ(result.porosity, (8e-13 + 4e-14 + 6e-13) / 2.5e-10);
}

// The fields of that network: the chain's flux through each of its three
// throats, the pressure falling along it by each throat's share of the
// resistance; dead ends and other clusters carry nothing and stand at 0.
TEST(Flow, FieldsOfTheFlowingClusterAndZeroElsewhere)
{
    const double t1 = 1e-4 / (1.25 * 1e-20) + 2e-5 / (pi * 16e-20 / 8.0);
    const double t2 = 2e-4 / (pi * 5.0625e-20 / 8.0) + 2e-5 / (pi * 16e-20 / 8.0) + 3e-5 / (0.5623 * 81e-20);
    const double t3 = 1e-4 / (0.5623 * 1e-20) + 3e-5 / (0.5623 * 81e-20);
    std::vector<FlowPore> pores = chainPores(0.0);
    std::vector<FlowThroat> throats = chainThroats(0.0);
    pores.push_back({2e-5, 0.03, 1e-13}); // 3: a dead end off pore 1
    pores.push_back({2e-5, 0.03, 1e-13}); // 4: touching only the inlet
    throats.push_back({1, 3, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    throats.push_back({-1, 4, 1e-5, 0.03, 1e-4, 1e-5, 1e-5});
    const Network network = flowNetwork(1e-3, 5e-4, 5e-4, pores, throats);
    FlowFields fields;
    const FlowResult result = computeFlow(network, {}, &fields);
    EXPECT_EQ(computeFlow(network).permeability, result.permeability);
    ASSERT_EQ(fields.pressure.size(), 4u);
    ASSERT_EQ(fields.flux.size(), 5u);
    const double total = t1 + t2 + t3;
    EXPECT_NEAR(fields.pressure[0], 1.0 - t1 / total, 1e-9);
    EXPECT_NEAR(fields.pressure[1], t3 / total, 1e-9);
    EXPECT_NEAR(fields.pressure[2], fields.pressure[0], 1e-9); // a dead end takes its pore's pressure
    EXPECT_EQ(fields.pressure[3], 0.0); // outside the flowing cluster
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_NEAR(fields.flux[t] / result.pressure.flux, 1.0, 1e-9) << t;
        EXPECT_GT(fields.current[t], 0.0) << t;
    }
    EXPECT_NEAR(fields.flux[3], 0.0, 1e-12 * result.pressure.flux);
    EXPECT_EQ(fields.flux[4], 0.0);
    EXPECT_NEAR(fields.current[1] / result.voltage.flux, 1.0, 1e-9);
}

// Parallel throats add; a throat from the inlet straight to the outlet
// carries its own conductance times the pressure drop.
TEST(Flow, ParallelThroatsAddAndReservoirToReservoirThroatsCarryDirectly)
{
    std::vector<FlowThroat> throats = chainThroats(0.0);
    throats.push_back(throats[1]);
    const FlowResult doubled = computeFlow(flowNetwork(1e-3, 5e-4, 5e-4, chainPores(0.0), throats));
    const double t1 = 1e-4 / (1.25 * 1e-20) + 2e-5 / (pi * 16e-20 / 8.0);
    const double t2 = 2e-4 / (pi * 5.0625e-20 / 8.0) + 2e-5 / (pi * 16e-20 / 8.0) + 3e-5 / (0.5623 * 81e-20);
    const double t3 = 1e-4 / (0.5623 * 1e-20) + 3e-5 / (0.5623 * 81e-20);
    EXPECT_NEAR(doubled.pressure.flux * (t1 + t2 / 2.0 + t3), 1.0, 1e-12);

    const Network direct = flowNetwork(1e-3, 5e-4, 5e-4, {}, {{-1, 0, 1e-5, 0.08, 1e-4, 0.0, 0.0}});
    const FlowResult straight = computeFlow(direct);
    EXPECT_TRUE(straight.flows);
    EXPECT_DOUBLE_EQ(straight.pressure.flux, pi * 1e-20 / 8.0 / 1e-4);
    EXPECT_EQ(straight.flowingThroats, 1);
}

TEST(Flow, NoSpanningClusterGivesZeroPermeabilityAndNoError)
{
    const Network network = flowNetwork(1e-3, 5e-4, 5e-4, {{2e-5, 0.03, 1e-13}, {2e-5, 0.03, 1e-13}},
                                        {{-1, 1, 1e-5, 0.03, 1e-4, 1e-5, 1e-5}, {2, 0, 1e-5, 0.03, 1e-4, 1e-5, 1e-5}});
    const FlowResult result = computeFlow(network);
    EXPECT_FALSE(result.flows);
    EXPECT_EQ(result.permeability, 0.0);
    EXPECT_EQ(result.permeabilityMilliDarcy, 0.0);
    EXPECT_EQ(result.formationFactor, std::numeric_limits<double>::infinity());
    EXPECT_EQ(result.flowingPores, 0);
    EXPECT_EQ(result.leftOutPores, 2);
    EXPECT_EQ(result.leftOutThroats, 2);
    EXPECT_DOUBLE_EQ(result.porosity, 2e-13 / 2.5e-10);
}

TEST(Flow, AConduitWithoutFiniteConductanceIsNamed)
{
    std::vector<FlowThroat> throats = chainThroats(0.0);
    throats[1].length = throats[1].pore1Length = throats[1].pore2Length = 0.0;
    // The same throat is named whatever the thread count.
    for (const unsigned threads : {1u, 4u}) {
        FlowOptions options;
        options.threads = threads;
        try {
            computeFlow(flowNetwork(1e-3, 5e-4, 5e-4, chainPores(0.0), throats), options);
            ADD_FAILURE() << "no error for a conduit of length 0 on " << threads << " threads";
        } catch (const RunError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("throat 2: its conduit has no finite conductance", 0), 0u)
                << error.what();
        }
    }
}

// Such a conduit outside the flowing cluster carries nothing and is no
// error, on any thread count.
TEST(Flow, AConduitWithoutConductanceOutsideTheFlowIsNoError)
{
    std::vector<FlowPore> pores = chainPores(0.0);
    std::vector<FlowThroat> throats = chainThroats(0.0);
    pores.push_back({2e-5, 0.03, 1e-13});
    pores.push_back({2e-5, 0.03, 1e-13});
    throats.push_back({3, 4, 1e-5, 0.03, 0.0, 0.0, 0.0}); // a pair joined only to each other
    const FlowResult expected = computeFlow(chain());
    for (const unsigned threads : {1u, 4u}) {
        FlowOptions options;
        options.threads = threads;
        const FlowResult result = computeFlow(flowNetwork(1e-3, 5e-4, 5e-4, pores, throats), options);
        EXPECT_DOUBLE_EQ(result.permeability, expected.permeability) << threads;
        EXPECT_DOUBLE_EQ(result.formationFactor, expected.formationFactor) << threads;
        EXPECT_EQ(result.leftOutThroats, 1) << threads;
    }
}

} // namespace
} // namespace eqnet

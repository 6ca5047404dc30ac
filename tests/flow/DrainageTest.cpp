#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "FlowNetworks.h"
#include "base/RunError.h"
#include "flow/CornerGeometry.h"
#include "flow/Drainage.h"
#include "flow/DrainageState.h"

namespace eqnet {
namespace {

using testing::flowNetwork;
using testing::FlowPore;
using testing::FlowThroat;

constexpr double pi = std::numbers::pi;
constexpr double tension = 0.03;
constexpr double radius = 1e-5;
constexpr double squareG = 1.0 / 16.0;
constexpr double circleG = 0.08;

// Pore 1 behind the inlet, then two branches to the outlet: through pore 2
// (throats 8 and 9 µm) and through pore 3 (throats 5 and 9 µm).
Network twoBranchNetwork()
{
    const double L = 1e-5;
    return flowNetwork(1e-4, 1e-4, 1e-4, {{2e-5, squareG, 1e-15}, {2e-5, squareG, 1e-15}, {2e-5, squareG, 1e-15}},
                       {{-1, 1, 10e-6, squareG, L, 0.0, L, 1e-16},
                        {1, 2, 8e-6, squareG, L, L, L, 1e-16},
                        {1, 3, 5e-6, squareG, L, L, L, 1e-16},
                        {2, 0, 9e-6, squareG, L, L, 0.0, 1e-16},
                        {3, 0, 9e-6, squareG, L, L, 0.0, 1e-16}});
}

// Entry pressure and corner water of each shape against the formulas
// worked out by hand (independently, to twelve digits) for r = 10 µm and
// σ = 0.03 N/m.
TEST(CornerGeometry, EntryPressureAndCornerWaterOfEachShape)
{
    struct Case {
        const char* shape;
        double shapeFactor;
        double contactAngle;
        double entryPressure;
        double areaFactor;
        double conductanceFactor;
        int corners;
    };
    const Case cases[] = {
        {"circle", circleG, 0.0, 6000.0, 0.0, 0.0, 0},
        {"circle", circleG, pi / 6.0, 5196.152422706631, 0.0, 0.0, 0},
        {"square", squareG, 0.0, 5658.68077636, 0.85840734641, 0.00334102817284, 4},
        {"square", squareG, pi / 6.0, 5098.73788524, 0.220751641235, 0.000301540008321, 4},
        {"triangle 0.03", 0.03, 0.0, 4841.9880743, 5.19174067974, 0.312675907521, 3},
        {"triangle 0.03", 0.03, pi / 6.0, 4358.59351802, 3.38016556753, 0.162096290087, 3},
        {"triangle 0.045", 0.045, 0.0, 5255.96544717, 2.41396290197, 0.0531902067397, 3},
        {"triangle 0.045", 0.045, pi / 6.0, 4754.26075369, 1.2968322342, 0.0208583246241, 3},
    };
    for (const Case& c : cases) {
        const CornerGeometry geometry = cornerGeometry(radius, c.shapeFactor, c.contactAngle, tension);
        SCOPED_TRACE(std::string(c.shape) + " at " + std::to_string(c.contactAngle));
        EXPECT_EQ(geometry.corners, c.corners);
        EXPECT_NEAR(geometry.entryPressure, c.entryPressure, 1e-9 * c.entryPressure);
        EXPECT_NEAR(geometry.areaFactor, c.areaFactor, 1e-10 * std::max(1.0, c.areaFactor));
        EXPECT_NEAR(geometry.conductanceFactor, c.conductanceFactor, 1e-10 * std::max(1e-3, c.conductanceFactor));
    }
    // Half-angles of the triangle of G = 0.03, β2 at the middle of its range.
    const auto angles = triangleHalfAngles(0.03);
    EXPECT_NEAR(angles[0], 0.1756686346960809, 1e-12);
    EXPECT_NEAR(angles[1], 0.4769747111399366, 1e-12);
    EXPECT_NEAR(angles[2], 0.918152980958879, 1e-12);
    // At θ = 50° only the two sharper corners (10.1° and 27.3°) keep a
    // meniscus: θ < 90° − β fails for β3 = 52.6°.
    EXPECT_EQ(cornerGeometry(radius, 0.03, 50.0 * pi / 180.0, tension).corners, 2);
    // A square at θ ≥ 45° has no water-holding corner: a circle's entry pressure.
    EXPECT_NEAR(cornerGeometry(radius, squareG, pi / 4.0, tension).entryPressure,
                2.0 * tension * std::cos(pi / 4.0) / radius, 1e-9);
}

// A single square tube joining the two reservoirs: below its entry
// pressure it holds water, above it oil with water in its four corners,
// and every figure follows from the corner formulas by hand.
TEST(Drainage, SingleSquareTube)
{
    const double length = 1e-4;
    const double area = 4.0 * radius * radius;
    const Network network
        = flowNetwork(length, length, length, {}, {{-1, 0, radius, squareG, length, 0.0, 0.0, area * length}});
    DrainageOptions options;
    options.maxCapillaryPressure = 2e4;
    const DrainageResult result = computeDrainage(network, options);
    ASSERT_TRUE(result.flows);
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_TRUE(result.events[0].throat);
    EXPECT_NEAR(result.events[0].capillaryPressure, 5658.68077636, 1e-6);

    // The curve: Sw = 1 first, the tube's entry, where its corners alone
    // have drained another 0.05, then the highest pressure.
    ASSERT_EQ(result.points.size(), 4u);
    for (std::size_t k = 1; k < result.points.size(); ++k) {
        const DrainagePoint& point = result.points[k];
        const double menisci = tension / point.capillaryPressure;
        const double sw = 0.85840734641 * menisci * menisci / area;
        const double single = 0.5623 * area * area * squareG;
        SCOPED_TRACE(point.capillaryPressure);
        EXPECT_NEAR(point.waterSaturation, sw, 1e-9 * sw);
        EXPECT_NEAR(point.waterRelativePermeability, 0.00334102817284 * std::pow(menisci, 4) / single, 1e-12);
        EXPECT_NEAR(point.oilRelativePermeability, 1.0 - sw, 1e-9);
        EXPECT_NEAR(point.resistivityIndex, 1.0 / (sw + (1.0 - sw) * 1.2 / 1000.0), 1e-6);
    }
    EXPECT_DOUBLE_EQ(result.points[1].capillaryPressure, result.events[0].capillaryPressure);
    EXPECT_NEAR(result.points[1].waterSaturation - result.points[2].waterSaturation, 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(result.points[3].capillaryPressure, 2e4);
}

// Two branches from pore 1 to the outlet: the wider throat (2) fills
// first, then pore 2, then its outlet throat (wide, but reached only then),
// and only then the narrow branch. A throat fills at its entry pressure
// (square: 1.886·σ/r), a pore behind it once oil passes the throat's neck
// (2σ/r), and each at the highest pressure met so far.
TEST(Drainage, TwoBranchesFillInTheOrderOfTheirEntryPressures)
{
    const Network network = twoBranchNetwork();
    const DrainageResult result = computeDrainage(network);
    ASSERT_TRUE(result.flows);
    const double entry = 5658.68077636 * 1e-5; // times the radius
    const double neck = 2.0 * tension; // times the radius
    struct Expected {
        bool throat;
        int id;
        double pressure;
    };
    const Expected order[]
        = {{true, 1, entry / 10e-6}, {false, 1, neck / 10e-6}, {true, 2, entry / 8e-6}, {false, 2, neck / 8e-6},
           {true, 4, neck / 8e-6},   {true, 3, entry / 5e-6},  {false, 3, neck / 5e-6}, {true, 5, neck / 5e-6}};
    ASSERT_EQ(result.events.size(), std::size(order));
    for (std::size_t k = 0; k < std::size(order); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(result.events[k].throat, order[k].throat);
        EXPECT_EQ(result.events[k].id, order[k].id);
        EXPECT_NEAR(result.events[k].capillaryPressure, order[k].pressure, 1e-6);
    }
    EXPECT_EQ(result.trappedElements, 0);
    // Oil flows once one branch joins the reservoirs, and more with both.
    double lastKro = 0.0;
    for (const DrainagePoint& point : result.points) {
        EXPECT_GE(point.oilRelativePermeability, lastKro);
        lastKro = point.oilRelativePermeability;
    }
    EXPECT_GT(lastKro, 0.9);
}

// One pore between an inlet throat and a wide outlet throat: the pore fills
// at the larger of its own entry pressure and the inlet throat's neck
// pressure, 2σ/r of the throat whatever its shape; the throat itself at
// its own entry pressure (worked by hand: square 1.886·σ/r, triangle of
// G = 0.03 1.614·σ/r, circle 2σ/r).
TEST(Drainage, PoreFillsOnceOilPassesTheNeckOfItsThroat)
{
    struct Case {
        double poreRadius;
        double throatShape;
        double throatPressure;
        double porePressure;
    };
    const Case cases[] = {
        {20e-6, squareG, 5658.68077636, 6000.0}, // the neck controls the pore
        {20e-6, 0.03, 4841.98807430, 6000.0}, // a triangle's neck too
        {20e-6, circleG, 6000.0, 6000.0}, // a circle enters at its neck
        {4e-6, squareG, 5658.68077636, 14146.7019409}, // the pore's own entry is higher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poreRadius + c.throatShape);
        const double L = 1e-5;
        const Network network
            = flowNetwork(1e-4, 1e-4, 1e-4, {{c.poreRadius, squareG, 1e-15}},
                          {{-1, 1, 10e-6, c.throatShape, L, 0.0, L, 1e-16}, {1, 0, 30e-6, squareG, L, L, 0.0, 1e-16}});
        const DrainageResult result = computeDrainage(network);
        ASSERT_TRUE(result.flows);
        ASSERT_EQ(result.events.size(), 3u);
        EXPECT_TRUE(result.events[0].throat);
        EXPECT_NEAR(result.events[0].capillaryPressure, c.throatPressure, 1e-6);
        EXPECT_FALSE(result.events[1].throat);
        EXPECT_NEAR(result.events[1].capillaryPressure, c.porePressure, 1e-6);
        EXPECT_NEAR(result.events[2].capillaryPressure, c.porePressure, 1e-6); // the wide outlet throat
    }
}

// A dead end hanging from pore 1: with circles, oil in pore 1 cuts its
// water off from the outlet and it stays; with squares the water leaves
// through the corners and oil fills it.
TEST(Drainage, WaterCutOffInCirclesIsTrapped)
{
    for (const double shape : {circleG, squareG}) {
        const double L = 1e-5;
        const Network network
            = flowNetwork(1e-4, 1e-4, 1e-4, {{2e-5, shape, 1e-15}, {2e-5, shape, 1e-15}, {2e-5, shape, 4e-15}},
                          {{-1, 1, 10e-6, shape, L, 0.0, L, 1e-16},
                           {1, 2, 9e-6, shape, L, L, L, 1e-16},
                           {2, 0, 9e-6, shape, L, L, 0.0, 1e-16},
                           {1, 3, 9.5e-6, shape, L, L, L, 1e-16}});
        const DrainageResult result = computeDrainage(network);
        SCOPED_TRACE(shape);
        ASSERT_TRUE(result.flows);
        bool deadEndFilled = false;
        for (const InvasionEvent& event : result.events) {
            deadEndFilled = deadEndFilled || (!event.throat && event.id == 3) || (event.throat && event.id == 4);
        }
        const double lowest = result.points.back().waterSaturation;
        if (shape == circleG) {
            EXPECT_EQ(result.trappedElements, 2);
            EXPECT_FALSE(deadEndFilled);
            // Pore 3 and throat 4 keep their water: 4.1e-15 of 6.4e-15 m³.
            EXPECT_NEAR(lowest, 4.1e-15 / 6.4e-15, 1e-12);
        } else {
            EXPECT_EQ(result.trappedElements, 0);
            EXPECT_TRUE(deadEndFilled);
            EXPECT_LT(lowest, 0.01);
        }
    }
}

// A ladder of 40 pores in two rows with throats of many sizes.
Network ladderNetwork()
{
    std::vector<FlowPore> pores;
    std::vector<FlowThroat> throats;
    for (int k = 0; k < 40; ++k) {
        pores.push_back({1.5e-5 + 1e-7 * ((k * 7) % 11), k % 3 == 0 ? squareG : 0.035, 1e-14});
    }
    for (int k = 0; k < 40; ++k) {
        const double r = 3e-6 + 4e-7 * ((k * 13) % 17);
        const int right = k + 2;
        throats.push_back({k < 2 ? -1 : k - 1, k + 1, r, 0.03, 2e-5, k < 2 ? 0.0 : 1e-5, 1e-5, 1e-16});
        if (k % 2 == 0) {
            throats.push_back({k + 1, k + 2, r * 0.9, 0.04, 2e-5, 1e-5, 1e-5, 1e-16});
        }
        if (right > 40) {
            throats.push_back({k + 1, 0, r, 0.02, 2e-5, 1e-5, 0.0, 1e-16});
        } else {
            throats.push_back({k + 1, right, r * 1.1, 0.025, 2e-5, 1e-5, 1e-5, 1e-16});
        }
    }
    return flowNetwork(1e-3, 1e-4, 1e-4, pores, throats);
}

// The first point is the water-filled network; a network that drains has
// falling Sw and krw, rising Pc, kro and RI, and steps of about the asked
// fall of Sw.
TEST(Drainage, CurveStartsAtFullWaterAndIsMonotone)
{
    const Network network = ladderNetwork();
    DrainageOptions options;
    options.saturationStep = 0.05;
    const DrainageResult result = computeDrainage(network, options);
    ASSERT_TRUE(result.flows);
    const DrainagePoint& first = result.points.front();
    EXPECT_EQ(first.waterSaturation, 1.0);
    EXPECT_EQ(first.capillaryPressure, 0.0);
    EXPECT_EQ(first.waterRelativePermeability, 1.0);
    EXPECT_EQ(first.oilRelativePermeability, 0.0);
    EXPECT_EQ(first.resistivityIndex, 1.0);
    ASSERT_GE(result.points.size(), 6u);
    for (std::size_t k = 1; k < result.points.size(); ++k) {
        const DrainagePoint& a = result.points[k - 1];
        const DrainagePoint& b = result.points[k];
        SCOPED_TRACE(k);
        EXPECT_LT(b.waterSaturation, a.waterSaturation);
        EXPECT_GT(b.capillaryPressure, a.capillaryPressure);
        EXPECT_LE(b.waterRelativePermeability, a.waterRelativePermeability + 1e-12);
        EXPECT_GE(b.oilRelativePermeability, a.oilRelativePermeability - 1e-12);
        EXPECT_GE(b.resistivityIndex, a.resistivityIndex - 1e-9);
    }
    EXPECT_EQ(result.points.back().capillaryPressure, options.maxCapillaryPressure);
    // The same curve from a second run: nothing depends on scheduling.
    const DrainageResult again = computeDrainage(network, options);
    ASSERT_EQ(again.points.size(), result.points.size());
    for (std::size_t k = 0; k < result.points.size(); ++k) {
        EXPECT_EQ(again.points[k].waterRelativePermeability, result.points[k].waterRelativePermeability);
        EXPECT_EQ(again.points[k].oilRelativePermeability, result.points[k].oilRelativePermeability);
        EXPECT_EQ(again.points[k].resistivityIndex, result.points[k].resistivityIndex);
    }
    // The summary reads the curve between its steps.
    ASSERT_TRUE(result.summary.pcAt05.has_value());
    EXPECT_GT(*result.summary.pcAt05, result.points[1].capillaryPressure * 0.999);
}

// Each solve of the curve is a task taken by one thread per core: on one
// core the curve is the same, bit for bit, as on all of them.
TEST(Drainage, CurveIsTheSameOnOneCore)
{
    const Network network = ladderNetwork();
    const DrainageResult all = computeDrainage(network);
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    std::size_t first = 0;
    while (!CPU_ISSET(first, &cores)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const DrainageResult single = computeDrainage(network);
    ASSERT_EQ(sched_setaffinity(0, sizeof cores, &cores), 0);
    ASSERT_EQ(single.points.size(), all.points.size());
    ASSERT_GE(all.points.size(), 6u);
    for (std::size_t k = 0; k < all.points.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(single.points[k].waterSaturation, all.points[k].waterSaturation);
        EXPECT_EQ(single.points[k].waterRelativePermeability, all.points[k].waterRelativePermeability);
        EXPECT_EQ(single.points[k].oilRelativePermeability, all.points[k].oilRelativePermeability);
        EXPECT_EQ(single.points[k].resistivityIndex, all.points[k].resistivityIndex);
    }
}

// A phase's cluster numbers its pores in the order given, and leaves out
// the pores its conducting throats do not join to both reservoirs.
TEST(Drainage, PhaseClusterNumbersItsPoresInTheGivenOrder)
{
    const Network network = twoBranchNetwork();
    const std::vector<int> backwards{2, 1, 0};
    const FlowingCluster all = phaseCluster(network, {1.0, 1.0, 1.0, 1.0, 1.0}, backwards);
    EXPECT_EQ(all.unknownOfPore, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(all.flowingThroats, 5);
    // Without the throats of pore 3's branch, pore 3 is cut off.
    const FlowingCluster cut = phaseCluster(network, {1.0, 1.0, 0.0, 1.0, 0.0}, backwards);
    EXPECT_EQ(cut.unknownOfPore, (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(cut.unknowns, 2);
    EXPECT_EQ(cut.flowingThroats, 3);
}

// Interpolation of the summary on a hand-made curve.
// The share of the steps solved reaches an observer that asks for it,
// rising to 1; the curve is the same with it as without.
TEST(Drainage, ReportsTheShareOfTheStepsSolved)
{
    struct Recorder final : PhaseObserver {
        std::vector<double> shares;
        void progress(const char* /*phase*/, double share) override { shares.push_back(share); }
        bool wantsProgress() const override { return true; }
    };
    const Network network = twoBranchNetwork();
    Recorder recorder;
    const DrainageResult watched = computeDrainage(network, {}, recorder);
    ASSERT_GE(recorder.shares.size(), 2u);
    EXPECT_TRUE(std::is_sorted(recorder.shares.begin(), recorder.shares.end()));
    EXPECT_EQ(recorder.shares.back(), 1.0);
    const DrainageResult plain = computeDrainage(network);
    ASSERT_EQ(watched.points.size(), plain.points.size());
    for (std::size_t k = 0; k < plain.points.size(); ++k) {
        EXPECT_EQ(watched.points[k].waterSaturation, plain.points[k].waterSaturation) << k;
    }
}

TEST(Drainage, SummaryInterpolatesBetweenSteps)
{
    const std::vector<DrainagePoint> points{{1.0, 0.0, 1.0, 0.0, 1.0},
                                            {0.9, 1000.0, 0.6, 0.0, 1.5},
                                            {0.6, 2000.0, 0.3, 0.1, 2.5},
                                            {0.4, 3000.0, 0.1, 0.3, 4.0},
                                            {0.2, 5000.0, 0.0, 0.7, 9.0}};
    const DrainageSummary summary = summarizeDrainage(points);
    EXPECT_NEAR(*summary.pcAt08, 1000.0 + 1000.0 / 3.0, 1e-9);
    EXPECT_NEAR(*summary.pcAt05, 2500.0, 1e-9);
    EXPECT_NEAR(*summary.krwAt05, 0.2, 1e-12);
    EXPECT_NEAR(*summary.kroAt05, 0.2, 1e-12);
    EXPECT_NEAR(*summary.pcAt03, 4000.0, 1e-9);
    EXPECT_NEAR(*summary.riAt05, 3.25, 1e-12);
    EXPECT_NEAR(*summary.crossoverSaturation, 0.5, 1e-12);
    EXPECT_FALSE(summarizeDrainage({points[0], points[1]}).pcAt05.has_value());
}

TEST(Drainage, OptionsOutOfRangeAreRefused)
{
    const Network network = flowNetwork(1e-4, 1e-4, 1e-4, {}, {{-1, 0, radius, squareG, 1e-4, 0.0, 0.0, 1e-16}});
    for (auto change :
         {+[](DrainageOptions& o) { o.contactAngle = pi / 2.0; }, +[](DrainageOptions& o) { o.tension = 0.0; },
          +[](DrainageOptions& o) { o.saturationStep = 0.0; },
          +[](DrainageOptions& o) { o.maxCapillaryPressure = NAN; }}) {
        DrainageOptions options;
        change(options);
        EXPECT_THROW(computeDrainage(network, options), RunError);
    }
    // No path from the inlet to the outlet: nothing drains.
    const Network cut
        = flowNetwork(1e-4, 1e-4, 1e-4, {{2e-5, squareG, 1e-15}}, {{-1, 1, radius, squareG, 1e-5, 0.0, 1e-5, 1e-16}});
    const DrainageResult result = computeDrainage(cut);
    EXPECT_FALSE(result.flows);
    EXPECT_EQ(result.points.size(), 1u);
}

// A conduit of no length has no finite conductance: the run fails with the
// single-phase flow's error, which comes first, although the steps started
// beside that flow meet the same conduit.
TEST(Drainage, ConduitWithoutFiniteConductanceFailsWithTheFlowsError)
{
    const Network network = flowNetwork(
        1e-4, 1e-4, 1e-4, {{2e-5, squareG, 1e-15}},
        {{-1, 1, radius, squareG, 1e-5, 0.0, 1e-5, 1e-16}, {1, 0, radius, squareG, 0.0, 0.0, 0.0, 1e-16}});
    try {
        computeDrainage(network);
        ADD_FAILURE() << "expected a RunError";
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("throat 2: its conduit has no finite conductance of at least 0 (", 0),
                  0u)
            << error.what();
    }
}

} // namespace
} // namespace eqnet

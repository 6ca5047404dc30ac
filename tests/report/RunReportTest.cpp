/*
 * Checks the figures of a run report and their text and JSON forms on small networks whose
 * clusters, porosities and coordination can be counted by hand. Each network is clustered first,
 * and the report is computed from the network and its clusters together. One test also runs the
 * throat matching itself, because its walk counters are kept by the generator and only then reach
 * the report. Empty networks cover the figures that would otherwise divide by zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkedNetwork.h"
#include "network/Connectivity.h"
#include "network/NetworkGenerator.h"
#include "report/RunReport.h"

namespace eqnet {
namespace {

using testing::Link;
using testing::linkedNetwork;

// The clusters must come from the same network the report is computed on, so both are taken from
// one argument here.
RunReport reportOf(const Network& network)
{
    return computeRunReport(network, findClusters(network));
}

// The hand-made network of two clusters: every figure counted by hand.
TEST(RunReport, FiguresOfTwoClustersOneSpanningAndAnIsolatedPore)
{
    const RunReport report = reportOf(testing::twoClustersOneSpanning());
    EXPECT_EQ(report.pores, 6);
    EXPECT_EQ(report.throats, 6);
    EXPECT_EQ(report.inletPores, 2);
    EXPECT_EQ(report.outletPores, 1);
    // Box 2; pores 6 x 0.125, throats 6 x 0.0625; rows 6 x 0.125 and 8 x 0.0625.
    EXPECT_EQ(report.boxVolume, 2.0);
    // Volumes and box are sums of powers of two, so exact comparison is fine: 0.75 / 2 = 0.375.
    // The statistics figures count all 8 throat rows, 0.5 / 2 = 0.25, while the network has only 6
    // throats, 0.375 / 2 = 0.1875.
    EXPECT_EQ(report.networkPorePorosity, 0.375);
    EXPECT_EQ(report.networkThroatPorosity, 0.1875);
    EXPECT_EQ(report.networkPorosity, 0.5625);
    EXPECT_EQ(report.statisticsPorePorosity, 0.375);
    EXPECT_EQ(report.statisticsThroatPorosity, 0.25);
    EXPECT_EQ(report.statisticsPorosity, 0.625);

    ASSERT_EQ(report.coordination.size(), 4u);
    // Columns are coordination number, pores that asked for it and pores that got it. Both counts
    // add up to the 6 pores.
    const std::vector<std::vector<std::int64_t>> table = {{0, 0, 1}, {1, 3, 1}, {2, 2, 4}, {3, 1, 0}};
    for (std::size_t k = 0; k < table.size(); ++k) {
        EXPECT_EQ(report.coordination[k].number, table[k][0]);
        EXPECT_EQ(report.coordination[k].asked, table[k][1]);
        EXPECT_EQ(report.coordination[k].achieved, table[k][2]);
    }
    // Asked: 3 * 1 + 2 * 2 + 1 * 3 = 10 over 6 pores. Achieved: 1 * 1 + 4 * 2 = 9 over 6 pores.
    EXPECT_EQ(report.meanAsked, 10.0 / 6.0);
    EXPECT_EQ(report.meanAchieved, 1.5);

    EXPECT_EQ(report.isolatedPores, 1);
    // Two joined clusters plus the isolated pore, which counts as a cluster of its own.
    EXPECT_EQ(report.clusters, 3);
    EXPECT_TRUE(report.connected());
    EXPECT_EQ(report.spanningClusters, 1);
    EXPECT_EQ(report.spanningPores, 3);
    EXPECT_EQ(report.spanningThroats, 4); // two boundary throats and 1-2, 2-3
    // Shares are taken of the whole network: 3 of 6 pores here, and 4 of 6 throats below, boundary
    // throats included.
    EXPECT_EQ(report.spanningPoreShare, 0.5);
    EXPECT_EQ(report.spanningThroatShare, 4.0 / 6.0);
}

TEST(RunReport, SpanningAndIsolationEdgeCases)
{
    // In the links, -1 and 0 are the two reservoirs and pores count from 1. A cluster spans only
    // if it has throats to both. In the second case pores 1-2 and 3-4 each span and pore 5 is
    // isolated, so 4 of 5 pores give 0.8 and all 6 throats give 1.0.
    struct Case {
        const char* what;
        int pores;
        std::vector<Link> links;
        std::int64_t isolated;
        std::int64_t clusters;
        std::int64_t spanning;
        double poreShare;
        double throatShare;
    };
    const std::vector<Case> cases = {
        {"a chain broken in the middle", 4, {{-1, 1}, {4, 0}, {1, 2}, {3, 4}}, 0, 2, 0, 0.0, 0.0},
        {"two spanning clusters add up", 5, {{-1, 1}, {-1, 3}, {2, 0}, {4, 0}, {1, 2}, {3, 4}}, 1, 3, 2, 0.8, 1.0},
        // One pore, but it has throats: not isolated, and it spans.
        {"a lone pore between both reservoirs", 2, {{-1, 1}, {1, 0}}, 1, 2, 1, 0.5, 1.0},
        {"only isolated pores", 3, {}, 3, 3, 0, 0.0, 0.0},
        {"no pores", 0, {}, 0, 0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry per pore, each 2; the value matters little here, since only the presence of
        // the mean is checked.
        const RunReport report
            = reportOf(linkedNetwork(std::vector<int>(static_cast<std::size_t>(c.pores), 2), c.links));
        EXPECT_EQ(report.isolatedPores, c.isolated);
        EXPECT_EQ(report.clusters, c.clusters);
        EXPECT_EQ(report.spanningClusters, c.spanning);
        EXPECT_EQ(report.connected(), c.spanning > 0);
        EXPECT_EQ(report.spanningPoreShare, c.poreShare);
        // With no throats at all the expected share is 0, not the result of 0 / 0.
        EXPECT_EQ(report.spanningThroatShare, c.throatShare);
        // The mean has no value when there are no pores to average over.
        EXPECT_EQ(report.meanAsked.has_value(), c.pores > 0);
    }
}

// The matching walks down twice and lands on row 0 twice, counted by hand:
// rows of radius 1, 2 and 3 um; pore 1 of radius 2.5 um, pore 2 of 0.5 um.
TEST(RunReport, RankMatchingWalksAsCountedByHand)
{
    // Starts with two pores and no links, since the throats, keys and rows are put in by hand
    // below.
    NetworkGenerator network(linkedNetwork({2, 1}, {}));
    network.poreById(1).radius = 2.5e-6;
    network.poreById(2).radius = 0.5e-6;
    // Throats name their ends by id and matching compares a row's radius with both ends, so the
    // reservoirs need pore entries as well. Their radius must not be what limits a boundary
    // throat: the expected rows follow from pore 1 alone.
    for (const int id : {network.inletReservoirId(), network.outletReservoirId()}) {
        Pore reservoir;
        reservoir.id = id;
        reservoir.radius = reservoirRadius;
        network.pores.push_back(reservoir);
    }
    network.throatData
        = {{1e-6, 1.0, 1.0, 0.0625, 0.02}, {2e-6, 2.0, 2.0, 0.0625, 0.02}, {3e-6, 3.0, 3.0, 0.0625, 0.02}};
    // 1-2 (key 0.2): row 1 is too wide for pore 2, so is row 0: walks, ends on 0.
    // inlet-1 (key 0.1): its position was cleared by the first; row 0 fits.
    // 1-outlet (key 0.3): row 2 is too wide for pore 1, walks to row 1.
    const std::vector<std::pair<Link, double>> throats
        = {{{1, 2}, 0.2}, {{network.inletReservoirId(), 1}, 0.1}, {{1, network.outletReservoirId()}, 0.3}};
    for (const auto& [link, key] : throats) {
        // Links and keys are parallel lists, where entry t of both belongs to throat t, so they
        // must be filled together. The row stays unset until matching.
        network.throatLinks.push_back({link.pore1, link.pore2, ThroatLink::noRow});
        network.sizeKeysByThroat.push_back(key);
    }
    // The same three keys in ascending order, one per table row, so that a key's position is also
    // its first choice of row.
    network.sortedThroatSizeKeys = {0.1, 0.2, 0.3};
    // The throats were added directly, so the boundary flags and the achieved coordination have to
    // be set to agree with them: pore 1 has three throats, pore 2 has one.
    network.poreById(1).isInlet = network.poreById(1).isOutlet = 1;
    network.achievedCoordination = {3, 1};

    // Matching comes first, while the reservoir ends still carry the ids of the entries added
    // above. Clustering and the report follow once the ends are renumbered.
    network.assignThroatProperties();
    network.renumberReservoirEnds();
    // The rows have total lengths 1, 2 and 3, so the length tells which row a throat got. Two
    // throats share row 0: clearing a key does not reserve its row.
    EXPECT_EQ(network.throat(0).totalLength, 1.0);
    EXPECT_EQ(network.throat(1).totalLength, 1.0);
    EXPECT_EQ(network.throat(2).totalLength, 2.0);

    const RunReport report = reportOf(network);
    EXPECT_EQ(report.throatsWalkedDown, 2);
    EXPECT_EQ(report.throatsOnRowZero, 2);
    EXPECT_EQ(report.spanningClusters, 1);
    // Pore 1 touches both reservoirs and pore 2 hangs on it, so all three throats belong to the
    // one spanning cluster.
    EXPECT_EQ(report.spanningThroatShare, 1.0);
    const std::string text = formatRunReport(report);
    EXPECT_NE(
        text.find("\n  Rank matching                2 of 3 throats walked down to a narrower row, 2 ended on row 0\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        formatRunReportJson(report).find("\"rank_matching\": {\n    \"walked_down\": 2,\n    \"on_row_zero\": 2\n  }"),
        std::string::npos);
}

TEST(RunReport, TextOfTheHandMadeNetwork)
{
    // Means and percentages are rounded to six significant digits. The matching counts are 0
    // because this network was linked by hand and no throat was matched.
    EXPECT_EQ(
        formatRunReport(reportOf(testing::twoClustersOneSpanning())),
        "\nRun report\n"
        "  Pores                        6\n"
        "  Throats                      6\n"
        "  Inlet pores                  2\n"
        "  Outlet pores                 1\n"
        "  Porosity of the network      0.5625 (pores 0.375, throats 0.1875)\n"
        "  Porosity of the statistics   0.625 (pores 0.375, throats 0.25)\n"
        "  Coordination number     asked  achieved\n"
        "                    0         0         1\n"
        "                    1         3         1\n"
        "                    2         2         4\n"
        "                    3         1         0\n"
        "                 mean   1.66667       1.5\n"
        "  Isolated pores               1\n"
        "  Connected clusters           3 (each isolated pore counts as one)\n"
        "  Inlet to outlet              connected through 1 cluster holding 50% of pores and 66.6667% of throats\n"
        "  Rank matching                0 of 6 throats walked down to a narrower row, 0 ended on row 0\n");

    // Without pores the means print as "none", and the coordination table has no rows above them.
    const std::string none = formatRunReport(reportOf(linkedNetwork({}, {})));
    EXPECT_NE(none.find("\n                 mean      none      none\n"), std::string::npos) << none;
    EXPECT_NE(
        none.find(
            "\n  Inlet to outlet              not connected: no cluster joins the inlet to the outlet reservoir\n"),
        std::string::npos)
        << none;
}

TEST(RunReport, JsonOfTheHandMadeNetwork)
{
    // Shares are fractions here, not percentages, and keep full precision: 4 / 6 is written as
    // 0.6666666666666666 where the text has 66.6667%.
    EXPECT_EQ(formatRunReportJson(reportOf(testing::twoClustersOneSpanning())),
              "{\n"
              "  \"pores\": 6,\n"
              "  \"throats\": 6,\n"
              "  \"inlet_pores\": 2,\n"
              "  \"outlet_pores\": 1,\n"
              "  \"box_volume\": 2,\n"
              "  \"porosity\": {\n"
              "    \"network\": 0.5625,\n"
              "    \"network_pores\": 0.375,\n"
              "    \"network_throats\": 0.1875,\n"
              "    \"statistics\": 0.625,\n"
              "    \"statistics_pores\": 0.375,\n"
              "    \"statistics_throats\": 0.25\n"
              "  },\n"
              "  \"coordination\": {\n"
              "    \"mean_asked\": 1.6666666666666667,\n"
              "    \"mean_achieved\": 1.5,\n"
              "    \"table\": [\n"
              "      {\"number\": 0, \"asked\": 0, \"achieved\": 1},\n"
              "      {\"number\": 1, \"asked\": 3, \"achieved\": 1},\n"
              "      {\"number\": 2, \"asked\": 2, \"achieved\": 4},\n"
              "      {\"number\": 3, \"asked\": 1, \"achieved\": 0}\n"
              "    ]\n"
              "  },\n"
              "  \"isolated_pores\": 1,\n"
              "  \"clusters\": 3,\n"
              "  \"spanning\": {\n"
              "    \"connected\": true,\n"
              "    \"clusters\": 1,\n"
              "    \"pores\": 3,\n"
              "    \"throats\": 4,\n"
              "    \"pore_share\": 0.5,\n"
              "    \"throat_share\": 0.6666666666666666\n"
              "  },\n"
              "  \"rank_matching\": {\n"
              "    \"walked_down\": 0,\n"
              "    \"on_row_zero\": 0\n"
              "  }\n"
              "}\n");

    // No pores: means are null, the table empty, and a box too small for a
    // double gives porosities that are not numbers, also written as null.
    Network empty = linkedNetwork({}, {});
    // The product 1e-600 is below the smallest double and becomes 0, so each porosity is 0 / 0.
    empty.lengthX = empty.lengthY = empty.lengthZ = 1e-200;
    const std::string json = formatRunReportJson(reportOf(empty));
    EXPECT_NE(json.find("\"mean_asked\": null,\n    \"mean_achieved\": null,\n    \"table\": []\n"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"box_volume\": 0,\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"network\": null,\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"connected\": false,\n"), std::string::npos) << json;
}

} // namespace
} // namespace eqnet

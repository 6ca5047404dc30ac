/*
 * Pins the exact text and JSON written for a flow result, once for a filled sample and once for a
 * network that carries no flow. Both formatters get the same sample, so the two tests show how
 * each rounds and labels the same numbers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "report/FlowReport.h"

namespace eqnet {
namespace {

FlowResult sampleResult()
{
    FlowResult result;
    result.options = FlowOptions{0.5, 2.0};
    result.flows = true;
    result.permeability = 1.0965823742885659e-12;
    // Derived from the line above, so the two units agree: about 1111.11 mD.
    result.permeabilityMilliDarcy = result.permeability / squareMetresPerMilliDarcy;
    result.formationFactor = 14.575969328298244;
    result.porosity = 0.25;
    result.porosityWithoutClay = 0.1875;
    result.flowingPores = 6004;
    result.flowingThroats = 12489;
    result.leftOutPores = 1;
    result.leftOutThroats = 0;
    // Inlet and outlet flux differ only in the last digit, which shows up in the JSON only if
    // numbers are written in full.
    result.pressure = {2.5e-15, 2.5000000000000004e-15, 2.5e-15, 658, 9e-13};
    result.voltage = {1e-4, 1e-4, 1e-4, 215, 8e-13};
    return result;
}

TEST(FlowReport, LabelledLines)
{
    // The text rounds to six significant digits and picks singular or plural by count, hence "1
    // pore" beside "0 throats".
    EXPECT_EQ(formatFlowReport(sampleResult()),
              "Single-phase flow along x\n"
              "  Absolute permeability        1.09658e-012 m2 (1111.11 mD)\n"
              "  Formation factor             14.576\n"
              "  Porosity                     0.25 (without clay 0.1875)\n"
              "  Flowing cluster              6004 pores, 12489 throats\n"
              "  Left out                     1 pore, 0 throats\n");
    // Apart from the infinite formation factor this keeps its defaults, which must read as no
    // flow.
    FlowResult none;
    none.formationFactor = std::numeric_limits<double>::infinity();
    const std::string text = formatFlowReport(none);
    EXPECT_NE(text.find("  Absolute permeability        0 m2 (0 mD): no cluster joins the inlet to the outlet\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Formation factor             infinite: no current flows\n"), std::string::npos) << text;
}

TEST(FlowReport, JsonWithShortestRoundTripNumbers)
{
    // Doubles of this size lie about 2e-28 apart, so the permeability literal ending in 659 and
    // the printed 658 can be the same number.
    EXPECT_EQ(formatFlowReportJson(sampleResult()),
              "{\n"
              "  \"flows\": true,\n"
              "  \"permeability_m2\": 1.0965823742885658e-12,\n"
              "  \"permeability_mD\": 1111.1120532756352,\n"
              "  \"formation_factor\": 14.575969328298244,\n"
              "  \"porosity\": 0.25,\n"
              "  \"porosity_without_clay\": 0.1875,\n"
              "  \"flowing_cluster\": {\n"
              "    \"pores\": 6004,\n"
              "    \"throats\": 12489\n"
              "  },\n"
              "  \"left_out\": {\n"
              "    \"pores\": 1,\n"
              "    \"throats\": 0\n"
              "  },\n"
              "  \"water_resistivity\": 0.5,\n"
              "  \"clay_resistivity\": 2,\n"
              "  \"pressure_solve\": {\n"
              "    \"inlet_flux\": 2.5e-15,\n"
              "    \"outlet_flux\": 2.5000000000000004e-15,\n"
              "    \"iterations\": 658,\n"
              "    \"relative_residual\": 9e-13\n"
              "  },\n"
              "  \"voltage_solve\": {\n"
              "    \"inlet_flux\": 1e-04,\n"
              "    \"outlet_flux\": 1e-04,\n"
              "    \"iterations\": 215,\n"
              "    \"relative_residual\": 8e-13\n"
              "  }\n"
              "}\n");
    FlowResult none;
    none.formationFactor = std::numeric_limits<double>::infinity();
    // JSON has no infinity, so the factor becomes null.
    EXPECT_NE(formatFlowReportJson(none).find("\"formation_factor\": null,"), std::string::npos);
}

} // namespace
} // namespace eqnet

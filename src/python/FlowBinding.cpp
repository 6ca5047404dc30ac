/*
 * Exposes the single-phase flow computation to Python as a function and a read-only result class.
 * The function checks the two resistivities, solves with the GIL released and returns the C++
 * result. Most attributes read a field of that result directly, while the figures of the pressure
 * and voltage solves are packed into dicts on access. A failed allocation becomes MemoryError with
 * the pore count in its text.
 */
#include "python/FlowBinding.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "flow/Flow.h"
#include "python/Docstrings.h"
#include "python/Errors.h"
#include "python/KeywordArguments.h"
#include "python/NetworkBinding.h"
#include "python/NumberText.h"
#include "report/FlowReport.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

FlowResult flow(const NetworkObject& network, double waterResistivity, double clayResistivity)
{
    // A braced list is evaluated from left to right, so if both resistivities are bad,
    // water_resistivity is the one reported.
    const FlowOptions options{
        .waterResistivity = numberArgument(waterResistivity, "water_resistivity", resistivityNumber),
        .clayResistivity = numberArgument(clayResistivity, "clay_resistivity", resistivityNumber)};
    // The result is returned whatever its flows flag says: a script reads the flag as an
    // attribute, whereas drainage() raises ValueError when it is not set.
    return withoutGil([&] { return computeFlow(network.network, options); },
                      [&] {
                          return "not enough memory for the flow solve of a network of "
                              + std::to_string(network.network.numPores)
                              + " pores; expected a network that fits in memory";
                      });
}

// The figures of one solve under the keys of `eqnet flow --json`.
py::dict solveFigures(const SolveFigures& solve)
{
    // A new dict for each access, so changes a script makes to it do not reach the result.
    py::dict figures;
    figures["inlet_flux"] = solve.inletFlux;
    figures["outlet_flux"] = solve.outletFlux;
    figures["iterations"] = solve.iterations;
    figures["relative_residual"] = solve.relativeResidual;
    return figures;
}

// The report's lines without the last line end.
std::string reportText(const FlowResult& result)
{
    // Only one line end is removed, because Python's print adds one.
    std::string text = formatFlowReport(result);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

void bindFlow(py::module_& module)
{
    // Without a bound init, flow() is how a script gets a Flow.
    py::class_<FlowResult>(module, "Flow", docs::flowResult)
        .def_readonly("flows", &FlowResult::flows, docs::flowFlows)
        .def_readonly("permeability", &FlowResult::permeability, docs::flowPermeability)
        .def_readonly("permeability_md", &FlowResult::permeabilityMilliDarcy, docs::flowPermeabilityMd)
        .def_readonly("formation_factor", &FlowResult::formationFactor, docs::flowFormationFactor)
        .def_readonly("porosity", &FlowResult::porosity, docs::flowPorosity)
        .def_readonly("porosity_without_clay", &FlowResult::porosityWithoutClay, docs::flowPorosityWithoutClay)
        .def_readonly("flowing_pores", &FlowResult::flowingPores, docs::flowFlowingPores)
        .def_readonly("flowing_throats", &FlowResult::flowingThroats, docs::flowFlowingThroats)
        .def_readonly("left_out_pores", &FlowResult::leftOutPores, docs::flowLeftOutPores)
        .def_readonly("left_out_throats", &FlowResult::leftOutThroats, docs::flowLeftOutThroats)
        .def_property_readonly(
            "water_resistivity", [](const FlowResult& r) { return r.options.waterResistivity; },
            docs::flowWaterResistivity)
        .def_property_readonly(
            "clay_resistivity", [](const FlowResult& r) { return r.options.clayResistivity; },
            docs::flowClayResistivity)
        .def_property_readonly(
            "pressure_solve", [](const FlowResult& r) { return solveFigures(r.pressure); }, docs::flowPressureSolve)
        .def_property_readonly(
            "voltage_solve", [](const FlowResult& r) { return solveFigures(r.voltage); }, docs::flowVoltageSolve)
        .def("__str__", &reportText)
        .def("__repr__", [](const FlowResult& r) {
            // The permeability in m2 and the one in mD come from separate fields of the result;
            // nothing is converted here.
            return "<eqnet.Flow: K " + numberText(r.permeability) + " m2 (" + numberText(r.permeabilityMilliDarcy)
                + " mD), F " + numberText(r.formationFactor) + ">";
        });

    // The two defaults are equal, so clay and water have the same resistivity unless the caller
    // sets them apart.
    module.def("flow", &flow, py::arg("network"), py::arg("water_resistivity") = 1.0, py::arg("clay_resistivity") = 1.0,
               docs::flow);
}

} // namespace eqnet::python

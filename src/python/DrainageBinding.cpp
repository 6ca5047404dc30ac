/*
 * Exposes the primary drainage computation to Python as a function and a read-only result class. A
 * call checks its four numbers, computes the curve with the GIL released and hands back the C++
 * result, which the class wraps. The lists, the summary dict and the report texts are made from
 * that result each time Python asks, so a script may change them without touching it. Failed
 * allocations become MemoryError through withoutGil; bad values and a network without flow become
 * ValueError.
 */
#include "python/DrainageBinding.h"

#include <pybind11/stl.h>

#include <cmath>
#include <new>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "flow/Drainage.h"
#include "python/Errors.h"
#include "python/KeywordArguments.h"
#include "python/NetworkBinding.h"
#include "python/NumberText.h"
#include "report/DrainageReport.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

// The first line spells out the defaults by hand, since Module.cpp turns pybind11's own signatures
// off; keep it equal to the py::arg defaults in bindDrainage.
constexpr const char* drainageDoc
    = R"(drainage(network, contact_angle=0.0, tension=0.03, max_pc=2e5, sw_step=0.05) -> Drainage

Primary drainage along x, oil displacing water from the inlet, as
`eqnet drainage` computes it: the receding contact angle in degrees (0 to
below 90), the interfacial tension in N/m, the highest capillary pressure
in Pa and the fall of Sw from one step to the next, about. Water and oil
viscosities are 1e-3 Pa s, resistivities 1.2 and 1000 ohm m. Raises
ValueError for values out of range and for a network without a path from
the inlet to the outlet.)";

constexpr const char* resultDoc = R"(The curve of eqnet.drainage: lists sw, pc (Pa), krw, kro and ri, one
entry a step (the first the water-filled network); summary, the figures of
`eqnet drainage --json`'s "summary" (None where the curve does not reach
them); events, the elements in the order oil fills them as ("pore" or
"throat", id, Pc in Pa); trapped_elements; str() is the command's table.)";

// The checks run first and in argument order, so a bad value costs no computation and the first
// bad one is reported.
DrainageResult drainage(const NetworkObject& network, double contactAngle, double tension, double maxPc, double swStep)
{
    DrainageOptions options;
    // The range check is on degrees, so its message shows the caller's own number; only then is
    // the angle turned into radians: 45 becomes 45 * pi / 180, about 0.785.
    options.contactAngle = numberArgument(contactAngle, "contact_angle", contactAngleNumber) * std::numbers::pi / 180.0;
    options.tension = numberArgument(tension, "tension", tensionNumber);
    options.maxCapillaryPressure = numberArgument(maxPc, "max_pc", capillaryPressureNumber);
    options.saturationStep = numberArgument(swStep, "sw_step", saturationStepNumber);
    // Both lambdas capture by reference, which is enough because withoutGil calls them before it
    // returns. The second builds its text only if an allocation fails.
    const DrainageResult result = withoutGil([&] { return computeDrainage(network.network, options); },
                                             [&] {
                                                 return "not enough memory for the drainage of a network of "
                                                     + std::to_string(network.network.numPores)
                                                     + " pores; expected a network that fits in memory";
                                             });
    // The flag is known only after the computation. Throwing here means that a Drainage returned
    // by this function has flows set.
    if (!result.flows) {
        throw py::value_error(
            "no cluster joins the inlet to the outlet; expected a network that water can flow through");
    }
    return result;
}

// Takes one field of every point through a pointer to member. The five list properties share this
// loop, so entry k of each belongs to the same step.
template <typename Member>
std::vector<double> column(const DrainageResult& result, Member member)
{
    std::vector<double> values;
    for (const DrainagePoint& point : result.points) {
        values.push_back(point.*member);
    }
    return values;
}

py::dict summaryOf(const DrainageResult& result)
{
    const DrainageSummary& s = result.summary;
    py::dict summary;
    // An empty optional becomes None under its key instead of being left out, so the dict has the
    // same nine keys for every curve. The test is on the optional, not on the number: a stored 0.0
    // stays 0.0.
    auto put = [&](const char* key, const std::optional<double>& value) {
        summary[key] = value ? py::cast(*value) : py::none();
    };
    put("pc_at_sw_0.8", s.pcAt08);
    put("pc_at_sw_0.5", s.pcAt05);
    put("pc_at_sw_0.3", s.pcAt03);
    put("krw_at_sw_0.5", s.krwAt05);
    put("kro_at_sw_0.5", s.kroAt05);
    put("krw_at_sw_0.3", s.krwAt03);
    put("kro_at_sw_0.3", s.kroAt03);
    put("ri_at_sw_0.5", s.riAt05);
    put("crossover_sw", s.crossoverSaturation);
    return summary;
}

// pybind11's stl.h turns the vector into a list of tuples and the two literals into Python
// strings. The ids are passed on unchanged, not shifted down by one as in the throat.conns array.
std::vector<std::tuple<const char*, int, double>> eventsOf(const DrainageResult& result)
{
    std::vector<std::tuple<const char*, int, double>> events;
    events.reserve(result.events.size());
    for (const InvasionEvent& event : result.events) {
        events.emplace_back(event.throat ? "throat" : "pore", event.id, event.capillaryPressure);
    }
    return events;
}

// Drops one line end, since Python's print adds its own; a text ending in two would keep the
// first. The empty test comes first because back() needs a character.
std::string reportText(const DrainageResult& result)
{
    std::string text = formatDrainageReport(result);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

void bindDrainage(py::module_& module)
{
    // No init is bound, so a script cannot construct a Drainage itself and gets one from
    // drainage().
    py::class_<DrainageResult>(module, "Drainage", resultDoc)
        .def_property_readonly(
            "sw", [](const DrainageResult& r) { return column(r, &DrainagePoint::waterSaturation); },
            "Water saturation of the whole pore volume (clay as water) at each step, from 1.")
        .def_property_readonly(
            "pc", [](const DrainageResult& r) { return column(r, &DrainagePoint::capillaryPressure); },
            "Capillary pressure in Pa at each step, from 0.")
        .def_property_readonly(
            "krw", [](const DrainageResult& r) { return column(r, &DrainagePoint::waterRelativePermeability); },
            "Relative permeability of the water at each step, from 1.")
        .def_property_readonly(
            "kro", [](const DrainageResult& r) { return column(r, &DrainagePoint::oilRelativePermeability); },
            "Relative permeability of the oil at each step, from 0.")
        .def_property_readonly(
            "ri", [](const DrainageResult& r) { return column(r, &DrainagePoint::resistivityIndex); },
            "Resistivity index at each step: the single-phase current over the step's, from 1.")
        .def_property_readonly("summary", &summaryOf,
                               "Pc at Sw 0.8/0.5/0.3, krw and kro at Sw 0.5/0.3, RI at Sw 0.5 and the Sw where "
                               "krw = kro, read off the curve (None where it does not reach them).")
        .def_property_readonly("events", &eventsOf,
                               "The pores and throats in the order oil fills them: (\"pore\" or \"throat\", id, "
                               "capillary pressure in Pa).")
        .def_readonly("trapped_elements", &DrainageResult::trappedElements,
                      "Pores and throats that oil reached after their water had lost every path to the outlet.")
        .def_readonly("permeability", &DrainageResult::permeability, "Single-phase permeability in m2.")
        .def_readonly("formation_factor", &DrainageResult::formationFactor,
                      "Single-phase formation factor with the water resistivity of the drainage (1.2 ohm m).")
        .def("to_json", &formatDrainageJson, "The text of `eqnet drainage --json`.")
        .def("to_table", &formatDrainageTable, "The text of `eqnet drainage --table`.")
        .def("to_svg", &formatDrainageSvg, "The picture of `eqnet drainage --svg`.")
        .def("__str__", &reportText)
        .def("__repr__", [](const DrainageResult& r) {
            // The last point is the end of the curve, so its Sw is where the drainage stopped;
            // back() needs at least one point.
            return "<eqnet.Drainage: " + std::to_string(r.points.size()) + " steps down to Sw "
                + numberText(r.points.back().waterSaturation) + ">";
        });

    module.def("drainage", &drainage, py::arg("network"), py::arg("contact_angle") = 0.0, py::arg("tension") = 0.03,
               py::arg("max_pc") = 2e5, py::arg("sw_step") = 0.05, drainageDoc);
}

} // namespace eqnet::python

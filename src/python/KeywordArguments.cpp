/*
 * Checks keyword arguments from Python and words the errors so that each names the argument, what
 * it takes and what it got.
 */
#include "python/KeywordArguments.h"

#include <string>

#include "python/NumberText.h"

namespace py = pybind11;

namespace eqnet::python {

std::optional<std::int64_t> wholeArgument(const py::object& value, const char* name, WholeRange range)
{
    if (value.is_none()) {
        return std::nullopt;
    }
    const std::string takes = std::string(name) + " takes " + wholeNumberText(range);
    // Asks for __index__, so 3.0 is refused with TypeError although it is whole, while numpy
    // integers pass.
    if (PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(takes + " or None, not "
                             + py::type::handle_of(value).attr("__name__").cast<std::string>());
    }
    // PyNumber_Index gives a new reference, which is taken over here, or null with a Python error
    // set, which the next test passes on.
    const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    // Compared as Python integers, which have no fixed width: 2**70 is refused here, before the
    // cast to 64 bits could fail.
    if (number < py::int_(range.low) || number > py::int_(range.high)) {
        throw py::value_error(takes + ", not " + py::str(number.ptr()).cast<std::string>());
    }
    return number.cast<std::int64_t>();
}

double numberArgument(double value, const char* name, const NumberKind& kind)
{
    if (!kind.accepts(value)) {
        throw py::value_error(std::string(name) + " takes " + kind.expected + ", not " + numberText(value));
    }
    return value;
}

} // namespace eqnet::python

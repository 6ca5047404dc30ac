/*
 * Turns an optional Python argument into a bounded 64-bit integer, with failures raised as Python
 * exceptions.
 */
#include "python/WholeArgument.h"

#include <string>

namespace py = pybind11;

namespace eqnet::python {

std::optional<std::int64_t> wholeArgument(const py::object& value, const char* name, std::int64_t low,
                                          std::int64_t high)
{
    if (value.is_none()) {
        return std::nullopt;
    }
    const std::string range
        = std::string(name) + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    if (PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(range + " or None, not "
                             + py::type::handle_of(value).attr("__name__").cast<std::string>());
    }
    // `PyNumber_Index` gives a new reference, which `reinterpret_steal` takes over, or null with
    // the Python error already set.
    const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    // Compared as Python integers, so even 2**70 gets the range message; past this check the cast
    // cannot overflow.
    if (number < py::int_(low) || number > py::int_(high)) {
        throw py::value_error(range + ", not " + py::str(number.ptr()).cast<std::string>());
    }
    return number.cast<std::int64_t>();
}

} // namespace eqnet::python

#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

namespace eqnet::python {

// A keyword argument that takes a whole number from `low` to `high` or
// None, as the command's option of the same name: None gives nothing, any
// Python integer (numpy's too) within the range its value. Something else
// than an integer raises TypeError, an integer out of range ValueError:
// "NAME takes a whole number from LOW to HIGH, not VALUE".
std::optional<std::int64_t> wholeArgument(const pybind11::object& value, const char* name, std::int64_t low,
                                          std::int64_t high);

} // namespace eqnet::python

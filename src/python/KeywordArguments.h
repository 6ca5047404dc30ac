#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "driver/ArgumentValues.h"

namespace eqnet::python {

// Keyword arguments checked as the commands check their options of the same
// names (driver/ArgumentValues.h), in the same words.

// A whole number in the range or None: None gives nothing, any Python
// integer (numpy's too) within the range its value. Something else than an
// integer raises TypeError, an integer out of range ValueError: "NAME takes
// a whole number from LOW to HIGH, not VALUE".
std::optional<std::int64_t> wholeArgument(const pybind11::object& value, const char* name, WholeRange range);

// A number of the kind; ValueError "NAME takes EXPECTED, not VALUE" for
// another (nan and the infinities included).
double numberArgument(double value, const char* name, const NumberKind& kind);

} // namespace eqnet::python

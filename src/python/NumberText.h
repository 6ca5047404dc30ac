#pragma once

#include <cmath>
#include <string>

#include "format/ShortestNumber.h"

namespace eqnet::python {

// A double in an error message: its shortest round-trip form, or nan, inf
// and -inf as Python writes them.
inline std::string numberText(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::string text;
    appendShortest(text, value);
    return text;
}

} // namespace eqnet::python

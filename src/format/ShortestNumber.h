#pragma once

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>

#include "format/NumberFormat.h"

namespace eqnet {

// Appends the shortest decimal text that reads back as exactly this double
// ("0.1", "1e-05", "3.0000000000000004"). Only for finite values.
inline void appendShortest(std::string& out, double value)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars, value);
    out.append(buffer, result.ptr);
}

// The values so, with the separator between them ("0.1 1e-05 2").
inline void appendShortestValues(std::string& out, std::initializer_list<double> values, char separator = ' ')
{
    bool first = true;
    for (const double value : values) {
        if (!first) {
            out += separator;
        }
        appendShortest(out, value);
        first = false;
    }
}

// The same for JSON, where a value that is not finite is written as null.
inline void appendJsonNumber(std::string& out, double value)
{
    if (std::isfinite(value)) {
        appendShortest(out, value);
    } else {
        out += "null";
    }
}

} // namespace eqnet

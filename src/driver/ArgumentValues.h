#pragma once

#include <charconv>
#include <optional>
#include <string_view>

#include "input/TokenReader.h"

namespace eqnet {

// The values of command-line options, read strictly: the whole text or
// nothing.

// Decimal digits only (no sign, no blanks), within the type's range.
template <typename Whole>
std::optional<Whole> wholeArgument(std::string_view text)
{
    Whole value = 0;
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A number greater than 0, as the statistics files write numbers.
inline std::optional<double> positiveArgument(std::string_view text)
{
    double value = 0.0;
    if (parseReal(text, value) != ParseStatus::ok || !(value > 0.0)) {
        return std::nullopt;
    }
    return value;
}

} // namespace eqnet

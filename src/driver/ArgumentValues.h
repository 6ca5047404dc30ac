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

// For commands that read their arguments one by one: `argument` is the
// option `name`, alone or as "--name=VALUE".
inline bool isOption(std::string_view argument, std::string_view name)
{
    return argument == name || (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
}

// The value of "--name VALUE" or "--name=VALUE" at argv[k], none when the
// value is missing; moves k past it.
inline std::optional<std::string_view> optionValue(int argc, const char* const* argv, int& k, std::string_view name)
{
    const std::string_view argument = argv[k];
    if (argument == name) {
        if (k + 1 >= argc) {
            return std::nullopt;
        }
        return std::string_view(argv[++k]);
    }
    return argument.substr(name.size() + 1);
}

} // namespace eqnet

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace eqnet {

// Appends "  label", spaces up to column `width` (at least one), the
// value and a line end: the label-and-value rows of the text reports.
inline void appendLabelledLine(std::string& out, std::string_view label, std::string_view value, std::size_t width)
{
    const std::size_t start = out.size();
    out += "  ";
    out += label;
    const std::size_t used = out.size() - start;
    out.append(used < width ? width - used : 1, ' ');
    out += value;
    out += '\n';
}

} // namespace eqnet

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace eqnet {

// Appends the text left-aligned in a column of the given width: spaces up
// to it after the text, at least one.
inline void appendPadded(std::string& out, std::string_view text, std::size_t width)
{
    out += text;
    out.append(text.size() < width ? width - text.size() : 1, ' ');
}

// Appends "  label", spaces up to column `width` (at least one), the
// value and a line end: the label-and-value rows of the text reports.
inline void appendLabelledLine(std::string& out, std::string_view label, std::string_view value, std::size_t width)
{
    out += "  ";
    appendPadded(out, label, width > 2 ? width - 2 : 0);
    out += value;
    out += '\n';
}

} // namespace eqnet

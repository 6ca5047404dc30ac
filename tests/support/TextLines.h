#pragma once

#include <string>
#include <vector>

namespace eqnet::testing {

// The lines of a text, without their line ends; a last line without one
// counts too.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The last line of a text, without its line end; empty for an empty text.
inline std::string lastLine(const std::string& text)
{
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

} // namespace eqnet::testing

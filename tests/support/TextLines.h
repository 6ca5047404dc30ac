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

// Where two texts first differ, for a failure message: the first line that
// differs, with both versions; empty when the texts are equal.
inline std::string firstDifference(const std::string& expected, const std::string& actual)
{
    if (expected == actual) {
        return {};
    }
    const std::vector<std::string> want = linesOf(expected);
    const std::vector<std::string> got = linesOf(actual);
    for (std::size_t k = 0; k < want.size() && k < got.size(); ++k) {
        if (want[k] != got[k]) {
            return "line " + std::to_string(k + 1) + ": expected \"" + want[k] + "\", found \"" + got[k] + "\"";
        }
    }
    if (want.size() != got.size()) {
        return "expected " + std::to_string(want.size()) + " lines, found " + std::to_string(got.size());
    }
    return "the same lines, but not the same line end after the last";
}

} // namespace eqnet::testing

#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace eqnet {

// For an unknown option: "; did you mean --name?" with the known option
// closest to it (fewest single-character edits, at most a third of its
// length and at least 2), or "" when none is that close. The text from '='
// on is left out of the comparison.
std::string nearestOptionHint(std::string_view unknown, std::span<const std::string_view> known);

inline std::string nearestOptionHint(std::string_view unknown, std::initializer_list<std::string_view> known)
{
    return nearestOptionHint(unknown, std::span<const std::string_view>(known.begin(), known.size()));
}

} // namespace eqnet

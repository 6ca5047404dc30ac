/*
 * Finds the known option with the smallest edit distance to a mistyped one and words it as a hint
 * to append to an error message.
 */
#include "driver/NearestOption.h"

#include <algorithm>
#include <vector>

namespace eqnet {

namespace {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn one text into the other.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    const std::size_t columns = b.size() + 1;
    // Cell (i, j) holds the distance between the first i characters of `a` and the first j of `b`.
    std::vector<std::size_t> table((a.size() + 1) * columns);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // Swapped neighbours cost one edit instead of two: "--sede" is 1 away from "--seed".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(a.size(), b.size());
}

} // namespace

std::string nearestOptionHint(std::string_view unknown, std::span<const std::string_view> known)
{
    unknown = unknown.substr(0, unknown.find('='));
    std::string_view best;
    // One above the limit, because the test below is strict: 12 characters give max(2, 4) + 1 = 5,
    // so a distance of 4 still passes. On a tie the earlier name stays.
    std::size_t bestDistance = std::max<std::size_t>(2, unknown.size() / 3) + 1;
    for (const std::string_view name : known) {
        const std::size_t distance = editDistance(unknown, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best.empty() ? std::string() : "; did you mean " + std::string(best) + "?";
}

} // namespace eqnet

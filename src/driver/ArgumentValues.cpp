/*
 * Checks option values given as text: the parsers demand that the text is a number of the right
 * form, then apply a range or a predicate, and return nothing on refusal.
 */
#include "driver/ArgumentValues.h"

#include <charconv>
#include <cmath>

#include "input/TokenReader.h"

namespace eqnet {

std::string wholeNumberText(WholeRange range)
{
    return "a whole number from " + std::to_string(range.low) + " to " + std::to_string(range.high);
}

std::optional<std::int64_t> wholeArgument(std::string_view text, WholeRange range)
{
    // from_chars would take a leading minus, so "-0" would pass as 0 without this test.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow shows in ec; trailing text, as in "12x", leaves ptr short of the end.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < range.low
        || value > range.high) {
        return std::nullopt;
    }
    return value;
}

bool positiveNumber(double value)
{
    return std::isfinite(value) && value > 0.0;
}

bool fractionNumber(double value)
{
    // NaN fails both comparisons and infinity the upper one, so no isfinite is needed.
    return value >= 0.0 && value <= 1.0;
}

bool acuteAngleNumber(double value)
{
    return value >= 0.0 && value < 90.0;
}

bool saturationStepValue(double value)
{
    return value > 0.0 && value <= 1.0;
}

std::optional<double> numberArgument(std::string_view text, const NumberKind& kind)
{
    double value = 0.0;
    if (parseReal(text, value) != ParseStatus::ok || !kind.accepts(value)) {
        return std::nullopt;
    }
    return value;
}

bool isFileArgument(std::string_view text)
{
    return !text.empty() && !text.starts_with("--");
}

bool isFolderArgument(std::string_view text)
{
    return !text.empty();
}

} // namespace eqnet

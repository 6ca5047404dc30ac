#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eqnet {

// The kinds of value the commands' options take, each checked here and
// nowhere else, with the words a refusal uses for what the option takes.
// The Python module checks its keyword arguments of the same names with
// the same ranges and words.

// A range of whole numbers.
struct WholeRange {
    std::int64_t low;
    std::int64_t high;
};

inline constexpr WholeRange seedRange{0, 4294967295};
inline constexpr WholeRange threadRange{1, 1024};
inline constexpr WholeRange poreCountRange{1, 2147483647};
inline constexpr WholeRange rowCountRange{0, 2147483647};

// "a whole number from LOW to HIGH"
std::string wholeNumberText(WholeRange range);

// Decimal digits only (no sign, no blanks), the whole text, within the range.
std::optional<std::int64_t> wholeArgument(std::string_view text, WholeRange range);

// A kind of real number: the words for it and the values it takes (finite
// ones only).
struct NumberKind {
    const char* expected;
    bool (*accepts)(double);
};

bool positiveNumber(double value); // above 0
bool fractionNumber(double value); // 0 to 1
bool acuteAngleNumber(double value); // 0 to below 90
bool saturationStepValue(double value); // above 0, at most 1

inline constexpr NumberKind resistivityNumber{"a positive number of ohm metres", positiveNumber};
inline constexpr NumberKind lengthNumber{"a positive number of metres", positiveNumber};
inline constexpr NumberKind clayFractionNumber{"a number from 0 to 1", fractionNumber};
inline constexpr NumberKind contactAngleNumber{"a number of degrees from 0 to below 90", acuteAngleNumber};
inline constexpr NumberKind tensionNumber{"a positive number of N/m", positiveNumber};
inline constexpr NumberKind capillaryPressureNumber{"a positive number of Pa", positiveNumber};
inline constexpr NumberKind saturationStepNumber{"a number above 0 and at most 1", saturationStepValue};

// A number of the kind, written as the statistics files write numbers (an
// optional sign, digits with an optional point, an optional exponent).
std::optional<double> numberArgument(std::string_view text, const NumberKind& kind);

// A file or folder name: not empty and not an option ("--json --report"
// names no file).
bool isFileArgument(std::string_view text);

// A folder: not empty.
bool isFolderArgument(std::string_view text);

} // namespace eqnet

/*
 * Words the reasons for refused command lines and turns option text into values. The value
 * functions leave the test to the argument helpers and throw when it fails, so what they return
 * has passed it.
 */
#include "driver/UsageError.h"

namespace eqnet {

std::string usageErrorLine(std::string_view command, std::string_view reason, std::string_view usageLine)
{
    return std::string(command) + ": " + std::string(reason) + "; " + std::string(usageLine);
}

std::string takesReason(std::string_view name, std::string_view expected, std::string_view text)
{
    return std::string(name) + " takes " + std::string(expected) + ", not \"" + std::string(text) + "\"";
}

std::string needsValue(std::string_view name, std::string_view values)
{
    return std::string(name) + " needs a value: " + std::string(values);
}

std::filesystem::path folderValue(std::string_view name, std::string_view text)
{
    if (!isFolderArgument(text)) {
        throw UsageError{std::string(name) + " needs a folder name"};
    }
    return std::filesystem::path(text);
}

std::int64_t wholeValue(std::string_view name, std::string_view text, WholeRange range)
{
    const auto value = wholeArgument(text, range);
    // Asks whether there is a value, not what it is, so a 0 within the range is accepted.
    if (!value) {
        throw UsageError{takesReason(name, wholeNumberText(range), text)};
    }
    return *value;
}

double numberValue(std::string_view name, std::string_view text, const NumberKind& kind)
{
    // `kind` supplies both the test and the wording, so the reason names the very rule that was
    // applied.
    const auto value = numberArgument(text, kind);
    if (!value) {
        throw UsageError{takesReason(name, kind.expected, text)};
    }
    return *value;
}

} // namespace eqnet

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/ArgumentValues.h"

namespace eqnet {

// Why a command line is refused, without the command's name and usage line.
struct UsageError {
    std::string reason;
};

// The one line of a usage error: "COMMAND: REASON; USAGE".
std::string usageErrorLine(std::string_view command, std::string_view reason, std::string_view usageLine);

// "NAME takes EXPECTED, not \"TEXT\"": a value of the wrong kind.
std::string takesReason(std::string_view name, std::string_view expected, std::string_view text);

// "NAME needs a value: VALUES": an option given without its value.
std::string needsValue(std::string_view name, std::string_view values);

// A folder for option NAME; a UsageError "NAME needs a folder name" for an
// empty one.
std::filesystem::path folderValue(std::string_view name, std::string_view text);

// The value of option NAME, of the range or kind (driver/ArgumentValues.h);
// a UsageError with takesReason when it is not.
std::int64_t wholeValue(std::string_view name, std::string_view text, WholeRange range);
double numberValue(std::string_view name, std::string_view text, const NumberKind& kind);

} // namespace eqnet

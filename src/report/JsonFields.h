#pragma once

#include <cstdint>
#include <string>

#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"

namespace eqnet {

// One "key": value line of a JSON object, indented, with the comma that
// separates it from the next unless it is the last.
inline void appendJsonKey(std::string& out, int indent, const char* key)
{
    out.append(static_cast<std::size_t>(indent), ' ');
    out += '"';
    out += key;
    out += "\": ";
}

inline void appendJsonInteger(std::string& out, int indent, const char* key, std::int64_t value, bool last = false)
{
    appendJsonKey(out, indent, key);
    appendInteger(out, value, 0);
    out += last ? "\n" : ",\n";
}

// Shortest round-trip digits; null for a value that is not finite.
inline void appendJsonDouble(std::string& out, int indent, const char* key, double value, bool last = false)
{
    appendJsonKey(out, indent, key);
    appendJsonNumber(out, value);
    out += last ? "\n" : ",\n";
}

inline void appendJsonBool(std::string& out, int indent, const char* key, bool value, bool last = false)
{
    appendJsonKey(out, indent, key);
    out += value ? "true" : "false";
    out += last ? "\n" : ",\n";
}

} // namespace eqnet

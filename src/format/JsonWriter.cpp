/*
 * Appends JSON directly to the caller's string, with a stack of open objects and arrays deciding
 * the punctuation. A value goes through beforeValue(), which writes the separator unless key() has
 * just written it. open() pushes a level and end() pops it, so the two must pair up.
 */
#include "format/JsonWriter.h"

#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"

namespace eqnet {

namespace {

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20) {
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

void JsonWriter::indent(std::size_t levelCount)
{
    out.append(2 * levelCount, ' ');
}

// The comma (or nothing, for the first) and the line break and indentation
// before the next member or element of the innermost value.
void JsonWriter::separate()
{
    if (levels.empty()) {
        return;
    }
    Level& level = levels.back();
    if (level.oneLine) {
        out += level.empty ? "" : ", ";
    } else {
        out += level.empty ? "\n" : ",\n";
        indent(levels.size());
    }
    level.empty = false;
}

void JsonWriter::beforeValue()
{
    if (afterKey) {
        afterKey = false;
    } else {
        separate();
    }
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    appendJsonString(out, name);
    out += ": ";
    afterKey = true;
    return *this;
}

void JsonWriter::open(char bracket, char close, Layout layout)
{
    // Must precede the push, so that the separator is the parent's and clears the parent's empty
    // flag, not the new level's.
    beforeValue();
    out += bracket;
    const bool insideOneLine = !levels.empty() && levels.back().oneLine;
    levels.push_back(Level{close, layout == Layout::oneLine || insideOneLine, true});
}

void JsonWriter::beginObject(Layout layout)
{
    open('{', '}', layout);
}

void JsonWriter::beginArray(Layout layout)
{
    open('[', ']', layout);
}

void JsonWriter::end()
{
    // A copy, since pop_back() destroys the element. Some level must be open here.
    const Level level = levels.back();
    levels.pop_back();
    if (!level.oneLine && !level.empty) {
        out += '\n';
        // Counted after the pop, so the bracket sits one step left of the members: with two levels
        // open, members have four spaces and the bracket two.
        indent(levels.size());
    }
    out += level.close;
    if (levels.empty()) {
        out += '\n';
    }
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    appendInteger(out, value, 0);
}

void JsonWriter::number(double value)
{
    beforeValue();
    appendJsonNumber(out, value);
}

void JsonWriter::number(const std::optional<double>& value)
{
    if (value) {
        number(*value);
    } else {
        // null() and number(double) each call beforeValue() themselves; calling it here too would
        // write a second separator.
        null();
    }
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    out += value ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    out += "null";
}

void JsonWriter::text(std::string_view value)
{
    beforeValue();
    appendJsonString(out, value);
}

} // namespace eqnet

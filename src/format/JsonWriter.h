#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eqnet {

// Writes JSON text at the end of a string. The writer keeps the nesting, so
// the commas between values, the indentation and the closing brackets come
// from it. An object or array is laid out a member a line, indented two
// spaces a level ("{}" or "[]" when empty), or on one line
// ({"a": 1, "b": [2, 3]}); whatever a one-line value holds is on its line
// too. Ending the outermost value ends the line.
//
//   JsonWriter json(out);
//   json.beginObject();
//   json.key("pores").integer(12);
//   json.key("sizes").beginArray(JsonWriter::Layout::oneLine);
//   json.number(0.5);
//   json.end();
//   json.end(); // {\n  "pores": 12,\n  "sizes": [0.5]\n}\n
class JsonWriter {
public:
    enum class Layout { lines, oneLine };

    explicit JsonWriter(std::string& text) : out(text) { }

    // Names the next value, which is a member of the innermost object.
    JsonWriter& key(std::string_view name);

    void beginObject(Layout layout = Layout::lines);
    void beginArray(Layout layout = Layout::lines);
    // Closes the innermost object or array.
    void end();

    void integer(std::int64_t value);
    // Shortest round-trip digits ("0.1", "1e-05"); null when not finite.
    void number(double value);
    // As above; null when there is none.
    void number(const std::optional<double>& value);
    void boolean(bool value);
    void null();
    // In quotes, with quotes, backslashes and control characters escaped.
    void text(std::string_view value);

private:
    struct Level {
        char close;
        bool oneLine;
        bool empty;
    };

    void separate();
    void beforeValue();
    void open(char bracket, char close, Layout layout);
    void indent(std::size_t levelCount);

    std::string& out;
    std::vector<Level> levels;
    bool afterKey = false;
};

} // namespace eqnet

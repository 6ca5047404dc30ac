#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace eqnet {

// Longest text any of the formatters below produce for one value.
inline constexpr int maxNumberChars = 32;

// Network-file notation: five significant digits and an exponent with a
// sign and three digits ("2.5000e-003", "-4.7000e-005", "0.0000e+000").
// Writes into out (at least maxNumberChars long) and returns the length.
int writeScientific(char* out, double value);

// Console notation: the stream's default (six significant digits, fixed or
// exponent form, trailing zeros dropped) with a three-digit exponent
// ("0.001", "33.3333", "1e-005").
std::string formatConsoleDouble(double value);

// Writes the fields of one line into a buffer of the writer's own (never
// zero-filled) and appends the line to the string at its end; a line longer
// than that buffer holds is written straight into the end of the string,
// made room for first. A field costs no string bookkeeping of its own.
class LineWriter {
public:
    // The widest field; a field takes at most this many characters.
    static constexpr int maxFieldWidth = 20;

    LineWriter(std::string& text, std::size_t fields) : out(text)
    {
        const std::size_t room = fields * static_cast<std::size_t>(maxFieldWidth) + 1;
        if (room <= sizeof local) {
            cursor = local;
        } else {
            start = out.size();
            out.resize(start + room);
            cursor = out.data() + start;
        }
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Fields right-aligned in the given width (0: no padding), at most maxFieldWidth.
    void integer(std::int64_t value, int width);
    void scientific(double value, int width);
    // Ends the line with its line feed.
    void end()
    {
        *cursor++ = '\n';
        if (start == inLocal) {
            out.append(local, static_cast<std::size_t>(cursor - local));
        } else {
            out.resize(static_cast<std::size_t>(cursor - out.data()));
        }
    }

private:
    static constexpr std::size_t inLocal = ~std::size_t{0};

    std::string& out;
    std::size_t start = inLocal; // where the line starts in out when written there
    char* cursor;
    char local[1024];
};

// Appends text right-aligned in a field of the given width (0: no padding).
void appendField(std::string& out, std::string_view text, int width);
void appendInteger(std::string& out, std::int64_t value, int width);

} // namespace eqnet

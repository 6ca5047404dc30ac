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

// Writes the fields of one line straight into the end of a string: room for
// the longest possible line is made first and the unused rest dropped at
// the end, so a field costs no string bookkeeping of its own.
class LineWriter {
public:
    // A field takes at most maxNumberChars, its widths being at most 20.
    LineWriter(std::string& text, std::size_t fields) : out(text)
    {
        const std::size_t start = out.size();
        out.resize(start + fields * static_cast<std::size_t>(maxNumberChars) + 1);
        cursor = out.data() + start;
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void integer(std::int64_t value, int width);
    void scientific(double value, int width);
    // Ends the line with its line feed.
    void end()
    {
        *cursor++ = '\n';
        out.resize(static_cast<std::size_t>(cursor - out.data()));
    }

private:
    void field(const char* text, int length, int width);

    std::string& out;
    char* cursor;
};

// Appends text right-aligned in a field of the given width (0: no padding).
void appendField(std::string& out, std::string_view text, int width);
void appendInteger(std::string& out, std::int64_t value, int width);

} // namespace eqnet

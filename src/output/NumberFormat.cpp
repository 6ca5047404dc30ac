/*
 * Formats numbers with std::to_chars, which ignores the locale, and widens short exponents in
 * place. The append functions build the text in a stack buffer and hand it to appendField for
 * padding.
 */
#include "output/NumberFormat.h"

#include <charconv>
#include <cstring>

namespace eqnet {

namespace {

// Rewrites a two-digit exponent ("e-05") as three digits ("e-005") in place;
// returns the new length. Text without an exponent is left alone.
int widenExponent(char* text, int length)
{
    const char* e = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(length)));
    if (e == nullptr) {
        return length;
    }
    const int digitsStart = static_cast<int>(e - text) + 2; // past 'e' and the sign
    const int digits = length - digitsStart;
    if (digits >= 3) {
        return length;
    }
    // For "1e-05" the digits start at index 3 and pad is 1: "05" moves to index 4 and a zero fills
    // index 3, giving "1e-005". The ranges overlap, hence memmove, and the buffer must have room
    // for pad more characters.
    const int pad = 3 - digits;
    std::memmove(text + digitsStart + pad, text + digitsStart, static_cast<std::size_t>(digits));
    std::memset(text + digitsStart, '0', static_cast<std::size_t>(pad));
    return length + pad;
}

} // namespace

int writeScientific(char* out, double value)
{
    // The two characters held back leave room for the widening; to_chars writes at least two
    // exponent digits, so one is used at most. An infinity has no exponent and stays "inf".
    const auto result = std::to_chars(out, out + maxNumberChars - 2, value, std::chars_format::scientific, 4);
    return widenExponent(out, static_cast<int>(result.ptr - out));
}

std::string formatScientific(double value)
{
    char buffer[maxNumberChars];
    return std::string(buffer, static_cast<std::size_t>(writeScientific(buffer, value)));
}

std::string formatConsoleDouble(double value)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars - 2, value, std::chars_format::general, 6);
    const int length = widenExponent(buffer, static_cast<int>(result.ptr - buffer));
    return std::string(buffer, static_cast<std::size_t>(length));
}

void appendField(std::string& out, std::string_view text, int width)
{
    const auto size = static_cast<int>(text.size());
    // Text as long as the field or longer is appended whole, not cut.
    if (width > size) {
        out.append(static_cast<std::size_t>(width - size), ' ');
    }
    out.append(text);
}

void appendInteger(std::string& out, std::int64_t value, int width)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars, value);
    appendField(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

void appendScientific(std::string& out, double value, int width)
{
    char buffer[maxNumberChars];
    const int length = writeScientific(buffer, value);
    appendField(out, std::string_view(buffer, static_cast<std::size_t>(length)), width);
}

} // namespace eqnet

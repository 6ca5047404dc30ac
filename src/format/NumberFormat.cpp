#include "format/NumberFormat.h"

#include <charconv>
#include <cmath>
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
    const int pad = 3 - digits;
    std::memmove(text + digitsStart + pad, text + digitsStart, static_cast<std::size_t>(digits));
    std::memset(text + digitsStart, '0', static_cast<std::size_t>(pad));
    return length + pad;
}

// 10^0 .. 10^22, every one exact in a double.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largestExactPower = 22;

// |value| × 10^k with a single rounding, or NaN when 10^k is not exact.
double scaledByPowerOfTen(double magnitude, int k)
{
    if (k > largestExactPower || k < -largestExactPower) {
        return NAN;
    }
    return k >= 0 ? magnitude * exactPowersOfTen[k] : magnitude / exactPowersOfTen[-k];
}

// The five significant digits in the usual case, without the general
// conversion: scaled = |value| × 10^(4 - e) is within 2^-53 relative of its
// true value, far closer than the margin kept from every rounding boundary,
// so the digits are the correctly rounded ones. Returns 0 (take the general
// conversion) for zero, non-finite values, exponents whose power of ten is
// not exact, and values too near a boundary to decide here.
int writeScientificFast(char* out, double value)
{
    constexpr double margin = 1e-6;
    if (value == 0.0 || !std::isfinite(value)) {
        return 0;
    }
    const double magnitude = std::fabs(value);
    int binaryExponent = 0;
    std::frexp(magnitude, &binaryExponent);
    // floor(log10(magnitude)) is this or one more.
    int exponent = static_cast<int>(std::floor(static_cast<double>(binaryExponent - 1) * 0.30102999566398120));
    double scaled = scaledByPowerOfTen(magnitude, 4 - exponent);
    if (scaled >= 99999.5 - margin) {
        if (scaled < 99999.5 + margin) {
            return 0;
        }
        ++exponent;
        scaled = scaledByPowerOfTen(magnitude, 4 - exponent);
    }
    if (!(scaled >= 10000.0 - 0.5 + margin && scaled < 99999.5 - margin)) {
        return 0;
    }
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < margin) {
        return 0;
    }
    auto digits = static_cast<int>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits < 10000) {
        return 0;
    }
    char* p = out;
    if (value < 0) {
        *p++ = '-';
    }
    char mantissa[5];
    for (int k = 4; k >= 0; --k) {
        mantissa[k] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    *p++ = mantissa[0];
    *p++ = '.';
    std::memcpy(p, mantissa + 1, 4);
    p += 4;
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int absolute = exponent < 0 ? -exponent : exponent;
    *p++ = static_cast<char>('0' + absolute / 100);
    *p++ = static_cast<char>('0' + absolute / 10 % 10);
    *p++ = static_cast<char>('0' + absolute % 10);
    return static_cast<int>(p - out);
}

// The same through the general correctly rounded conversion.
int writeScientificExact(char* out, double value)
{
    const auto result = std::to_chars(out, out + maxNumberChars - 2, value, std::chars_format::scientific, 4);
    return widenExponent(out, static_cast<int>(result.ptr - out));
}

} // namespace

int writeScientific(char* out, double value)
{
    const int length = writeScientificFast(out, value);
    return length > 0 ? length : writeScientificExact(out, value);
}

std::string formatConsoleDouble(double value)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars - 2, value, std::chars_format::general, 6);
    const int length = widenExponent(buffer, static_cast<int>(result.ptr - buffer));
    return std::string(buffer, static_cast<std::size_t>(length));
}

void LineWriter::field(const char* text, int length, int width)
{
    if (width > length) {
        std::memset(cursor, ' ', static_cast<std::size_t>(width - length));
        cursor += width - length;
    }
    std::memcpy(cursor, text, static_cast<std::size_t>(length));
    cursor += length;
}

void LineWriter::integer(std::int64_t value, int width)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars, value);
    field(buffer, static_cast<int>(result.ptr - buffer), width);
}

void LineWriter::scientific(double value, int width)
{
    char buffer[maxNumberChars];
    field(buffer, writeScientific(buffer, value), width);
}

void appendField(std::string& out, std::string_view text, int width)
{
    const auto size = static_cast<int>(text.size());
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

} // namespace eqnet

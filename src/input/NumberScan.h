#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace eqnet {

// Reading numbers in place, straight from a text: the short forms that make
// up nearly every statistics token, without first cutting out the token.

// The six ASCII white-space characters: blank and tab to carriage return.
inline bool isTokenSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

namespace numberScan {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every power of ten from 10^0 to 10^22 is a double exactly.
inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int largestExactPower = 22;
inline constexpr std::uint64_t largestExactInteger = std::uint64_t{1} << 53;
inline constexpr int maxMantissaDigits = 19;
inline constexpr int maxFastWholeDigits = 9;

// ±mantissa × 10^exponent with one rounding, as the general conversion gives
// it: exact operands make the one division or multiplication correctly
// rounded. False (and `value` left alone) when the mantissa is above 2^53 or
// |exponent| above 22.
inline bool exactDecimal(std::uint64_t mantissa, int exponent, bool negative, double& value)
{
    if (mantissa > largestExactInteger || exponent < -largestExactPower || exponent > largestExactPower) {
        return false;
    }
    double magnitude = static_cast<double>(mantissa);
    if (exponent < 0) {
        magnitude /= exactPowersOfTen[-exponent];
    } else {
        magnitude *= exactPowersOfTen[exponent];
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

inline constexpr std::uint64_t exactPowersOfTenWhole[] = {1,
                                                          10,
                                                          100,
                                                          1000,
                                                          10000,
                                                          100000,
                                                          1000000,
                                                          10000000,
                                                          100000000,
                                                          1000000000,
                                                          10000000000,
                                                          100000000000,
                                                          1000000000000,
                                                          10000000000000,
                                                          100000000000000,
                                                          1000000000000000,
                                                          10000000000000000};

// The digits at `p`, eight bytes at a time: how many lead the bytes (up to
// 16; 16 or more gives -1, for the byte-wise reading), their value in
// `value`, and `p` moved past them. Needs 16 readable bytes at `p`.
inline int leadingDigits(const char*& p, std::uint64_t& value)
{
    value = 0;
    int count = 0;
    for (int word = 0; word < 2; ++word) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, p, sizeof bytes);
        if constexpr (std::endian::native != std::endian::little) {
            bytes = __builtin_bswap64(bytes);
        }
        const std::uint64_t digits = bytes - 0x3030303030303030;
        const std::uint64_t others = ((digits + 0x7676767676767676) | digits) & 0x8080808080808080;
        const int run = others == 0 ? 8 : std::countr_zero(others) / 8;
        if (run > 0) {
            // The run's digits at the top, zeros below: one eight-digit number.
            std::uint64_t eight = digits << (8 * (8 - run));
            eight = (eight * 10) + (eight >> 8);
            eight = (((eight & 0x000000FF000000FF) * 0x000F424000000064)
                     + (((eight >> 16) & 0x000000FF000000FF) * 0x0000271000000001))
                >> 32;
            value = value * exactPowersOfTenWhole[run] + (eight & 0xFFFFFFFF);
        }
        p += run;
        count += run;
        if (run < 8) {
            return count;
        }
    }
    return -1;
}

// scanShortReal for a token with room behind it: the same forms and the
// same value, read eight digits at a time. 1 when read, -1 when the token
// is left to the byte-wise reading (any other form or case).
inline int scanShortRealWide(const char*& position, const char* end, double& value)
{
    constexpr std::ptrdiff_t room = 40;
    const char* p = position;
    if (end - p < room) {
        return -1;
    }
    const bool negative = *p == '-';
    p += (*p == '-' || *p == '+') ? 1 : 0;
    std::uint64_t mantissa = 0;
    const int whole = leadingDigits(p, mantissa);
    if (whole < 0) {
        return -1;
    }
    int fraction = 0;
    if (*p == '.') {
        ++p;
        std::uint64_t part = 0;
        fraction = leadingDigits(p, part);
        if (fraction < 0 || whole + fraction > maxMantissaDigits) {
            return -1;
        }
        mantissa = mantissa * exactPowersOfTenWhole[fraction] + part;
    }
    if (whole + fraction == 0) {
        return -1;
    }
    int exponent = -fraction;
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool negativeExponent = *p == '-';
        p += (*p == '-' || *p == '+') ? 1 : 0;
        int written = 0;
        int digits = 0;
        for (; isDigit(*p) && digits < 4; ++p, ++digits) {
            written = written * 10 + (*p - '0');
        }
        if (digits == 0 || digits == 4) {
            return -1;
        }
        exponent += negativeExponent ? -written : written;
    }
    if (!isTokenSpace(*p) || !exactDecimal(mantissa, exponent, negative, value)) {
        return -1;
    }
    position = p;
    return 1;
}

// The written exponent behind the 'e' at `p` ("e-005", "E12") added to
// `exponent`, read byte by byte up to `end`; `p` is moved past it. False
// for no digits or a magnitude past 1000.
[[gnu::always_inline]] inline bool addExponentBytewise(const char*& p, const char* end, int& exponent)
{
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negativeExponent = *p == '-';
        ++p;
    }
    if (p == end || !isDigit(*p)) {
        return false;
    }
    int written = 0;
    for (; p != end && isDigit(*p); ++p) {
        written = written * 10 + (*p - '0');
        if (written > 1000) {
            return false;
        }
    }
    exponent += negativeExponent ? -written : written;
    return true;
}

// scanShortReal read byte by byte, for a token near `end` or in a form the
// wide reading leaves alone.
[[gnu::always_inline]] inline bool scanShortRealBytewise(const char*& position, const char* end, double& value)
{
    const char* p = position;
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    int exponent = 0;
    bool anyDigit = false;
    for (; p != end && isDigit(*p); ++p) {
        anyDigit = true;
        if (mantissa == 0 && *p == '0') {
            continue;
        }
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        if (++significantDigits > maxMantissaDigits) {
            return false;
        }
    }
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) {
            anyDigit = true;
            --exponent;
            if (mantissa == 0 && *p == '0') {
                continue;
            }
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            if (++significantDigits > maxMantissaDigits) {
                return false;
            }
        }
    }
    if (!anyDigit) {
        return false;
    }
    if (p != end && (*p == 'e' || *p == 'E') && !addExponentBytewise(p, end, exponent)) {
        return false;
    }
    if ((p != end && !isTokenSpace(*p)) || !exactDecimal(mantissa, exponent, negative, value)) {
        return false;
    }
    position = p;
    return true;
}

} // namespace numberScan

// The usual short decimal forms ("-1.2345e-005", "0.25", "42") of a token
// that starts at `position` and ends at white space or `end`: when the
// digits make an integer m of at most 2^53 and the whole exponent e lies in
// [-22, 22], m and 10^|e| are exact doubles and one division or
// multiplication gives the correctly rounded value, as the general
// conversion does. On success `position` is moved past the token; anything
// else (another form, or a token that is not a number) returns false and
// leaves `position` alone.
[[gnu::always_inline]] inline bool scanShortReal(const char*& position, const char* end, double& value)
{
    using namespace numberScan;
    if (scanShortRealWide(position, end, value) > 0) {
        return true;
    }
    return scanShortRealBytewise(position, end, value);
}

// Up to nine digits with an optional sign, ended by white space or `end`:
// always within the 32-bit range. As scanShortReal for `position`.
inline bool scanShortWhole(const char*& position, const char* end, int& value)
{
    using namespace numberScan;
    const char* p = position;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    const char* const firstDigit = p;
    int magnitude = 0;
    for (; p != end && isDigit(*p) && p - firstDigit < maxFastWholeDigits; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (p == firstDigit || (p != end && !isTokenSpace(*p))) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    position = p;
    return true;
}

} // namespace eqnet

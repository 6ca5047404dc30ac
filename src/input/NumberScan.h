#pragma once

#include <cstdint>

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

} // namespace numberScan

// The usual short decimal forms ("-1.2345e-005", "0.25", "42") of a token
// that starts at `position` and ends at white space or `end`: when the
// digits make an integer m of at most 2^53 and the whole exponent e lies in
// [-22, 22], m and 10^|e| are exact doubles and one division or
// multiplication gives the correctly rounded value, as the general
// conversion does. On success `position` is moved past the token; anything
// else (another form, or a token that is not a number) returns false and
// leaves `position` alone.
inline bool scanShortReal(const char*& position, const char* end, double& value)
{
    using namespace numberScan;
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
    if (p != end && (*p == 'e' || *p == 'E')) {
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
    }
    if ((p != end && !isTokenSpace(*p)) || mantissa > largestExactInteger || exponent < -largestExactPower
        || exponent > largestExactPower) {
        return false;
    }
    double magnitude = static_cast<double>(mantissa);
    if (exponent < 0) {
        magnitude /= exactPowersOfTen[-exponent];
    } else {
        magnitude *= exactPowersOfTen[exponent];
    }
    value = negative ? -magnitude : magnitude;
    position = p;
    return true;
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

#include "input/TokenReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace eqnet {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t quotedTokenLimit = 40;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Drops one leading '+', which stream extraction accepts and from_chars does not.
std::string_view withoutPlus(std::string_view token)
{
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') {
        token.remove_prefix(1);
    }
    return token;
}

// Every power of ten from 10^0 to 10^22 is a double exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largestExactPower = 22;
constexpr std::uint64_t largestExactInteger = std::uint64_t{1} << 53;
constexpr int maxMantissaDigits = 19;
constexpr int maxFastWholeDigits = 9;

// The usual short decimal forms ("-1.2345e-005", "0.25", "42"): when the
// digits make an integer m of at most 2^53 and the whole exponent e lies in
// [-22, 22], m and 10^|e| are exact doubles and one division or
// multiplication gives the correctly rounded value, as the general
// conversion does. Anything else is left to it (returns false).
bool parseShortReal(std::string_view token, double& value)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int significantDigits = 0;
    int exponent = 0;
    bool anyDigit = false;
    auto takeDigit = [&](char c) {
        anyDigit = true;
        if (mantissa == 0 && c == '0') {
            return true;
        }
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        return ++significantDigits <= maxMantissaDigits;
    };
    for (; p != end && isDigit(*p); ++p) {
        if (!takeDigit(*p)) {
            return false;
        }
    }
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) {
            --exponent;
            if (!takeDigit(*p)) {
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
        if (p == end) {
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
    if (p != end || mantissa > largestExactInteger || exponent < -largestExactPower || exponent > largestExactPower) {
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

// Up to nine digits with an optional sign: always within the 32-bit range.
bool parseShortWhole(std::string_view token, int& value)
{
    std::size_t k = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) {
        k = 1;
    }
    const std::size_t digits = token.size() - k;
    if (digits == 0 || digits > maxFastWholeDigits) {
        return false;
    }
    int magnitude = 0;
    for (; k < token.size(); ++k) {
        if (!isDigit(token[k])) {
            return false;
        }
        magnitude = magnitude * 10 + (token[k] - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

TokenReader::TokenReader(std::string_view content) : text(content)
{
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        position = byteOrderMark.size();
    }
}

std::optional<Token> TokenReader::next()
{
    while (position < text.size() && isSpace(text[position])) {
        // A line ends with a line feed, or with a carriage return that no
        // line feed follows (classic Mac text, as some spreadsheets export).
        const bool lineFeed = text[position] == '\n';
        const bool loneReturn = text[position] == '\r' && (position + 1 == text.size() || text[position + 1] != '\n');
        if (lineFeed || loneReturn) {
            ++line;
        }
        ++position;
    }
    if (position >= text.size()) {
        return std::nullopt;
    }
    const std::size_t start = position;
    while (position < text.size() && !isSpace(text[position])) {
        ++position;
    }
    lastTokenLine = line;
    return Token{text.substr(start, position - start), line};
}

ParseStatus parseReal(std::string_view token, double& value)
{
    if (parseShortReal(token, value)) {
        return ParseStatus::ok;
    }
    token = withoutPlus(token);
    const std::size_t firstDigit = (!token.empty() && token[0] == '-') ? 1 : 0;
    if (firstDigit >= token.size() || !(isDigit(token[firstDigit]) || token[firstDigit] == '.')) {
        return ParseStatus::notANumber;
    }
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return ParseStatus::notANumber;
    }
    if (result.ptr != end) {
        return ParseStatus::notANumber;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Tell an underflow (kept, as stream extraction keeps it) from an overflow.
        const std::string copy(token);
        errno = 0;
        const double nearest = std::strtod(copy.c_str(), nullptr);
        if (nearest == HUGE_VAL || nearest == -HUGE_VAL) {
            return ParseStatus::outOfRange;
        }
        value = nearest;
    }
    return ParseStatus::ok;
}

ParseStatus parseWholeNumber(std::string_view token, int& value)
{
    if (parseShortWhole(token, value)) {
        return ParseStatus::ok;
    }
    token = withoutPlus(token);
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    if (result.ec == std::errc::invalid_argument || result.ptr != end) {
        return ParseStatus::notANumber;
    }
    if (result.ec == std::errc::result_out_of_range) {
        return ParseStatus::outOfRange;
    }
    return ParseStatus::ok;
}

std::string quoteToken(std::string_view token)
{
    std::string quoted = "\"";
    const bool shortened = token.size() > quotedTokenLimit;
    if (shortened) {
        token = token.substr(0, quotedTokenLimit);
    }
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    if (shortened) {
        quoted += "...";
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    // One allocation of the file's size when it is known (a regular file),
    // then plain chunks for whatever follows (a pipe, a growing file).
    std::string content;
    struct stat status {};
    if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        content.resize(static_cast<std::size_t>(status.st_size));
        content.resize(std::fread(content.data(), 1, content.size(), file));
    }
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return content;
}

} // namespace eqnet

/*
 * Splits text into tokens with line numbers, turns tokens into numbers, and loads files whole.
 * TokenReader walks its buffer once and hands out views into it, so the buffer must outlive the
 * tokens. The number parsers try a short-form scan first and fall back to from_chars for the rest;
 * bad input is reported by status, not by an exception.
 */
#include "input/TokenReader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "base/ShownText.h"
#include "input/NumberScan.h"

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
    // "+5" becomes "5", but "+-5" keeps its plus so that from_chars rejects it instead of reading
    // -5. A lone "+" is also left whole.
    if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') {
        token.remove_prefix(1);
    }
    return token;
}

// The short forms of scanShortReal and scanShortWhole, as whole tokens.
bool parseShortReal(std::string_view token, double& value)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    // The scan must use up the token; otherwise a number followed by other characters would pass
    // as that number.
    return scanShortReal(p, end, value) && p == end;
}

bool parseShortWhole(std::string_view token, int& value)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    return scanShortWhole(p, end, value) && p == end;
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
        // In CRLF the return is not counted and the line feed is, so the pair adds one line; two
        // returns in a row add two.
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
    // Set only when a token is found, so white space at the end of the text moves line on but
    // leaves lastLine() at the last real token.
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
    // from_chars would accept "inf" and "nan", so a digit or point must come first after the sign.
    // The size test catches an empty token and a lone "-".
    if (firstDigit >= token.size() || !(isDigit(token[firstDigit]) || token[firstDigit] == '.')) {
        return ParseStatus::notANumber;
    }
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return ParseStatus::notANumber;
    }
    // For "1.5x" the value may already have been written, so callers can use it only when the
    // status is ok. Testing this before the range makes "1e999x" not a number rather than out of
    // range.
    if (result.ptr != end) {
        return ParseStatus::notANumber;
    }
    // from_chars leaves value untouched here and does not say which way the range was missed.
    // strtod does: "1e400" gives HUGE_VAL and is refused, while "1e-400" gives 0 and is kept. The
    // copy supplies the terminating null that strtod needs and a view lacks.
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
    // On overflow from_chars still moves past all the digits, so "99999999999" gets through to the
    // range test, while "1.5" stops at the point and is refused here.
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
    // The limit counts token bytes before shownText escapes them, so the quoted text can come out
    // longer than 40 characters.
    const bool shortened = token.size() > quotedTokenLimit;
    return "\"" + shownText(token.substr(0, quotedTokenLimit), true) + (shortened ? "..." : "") + "\"";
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
    struct stat status { };
    if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        content.resize(static_cast<std::size_t>(status.st_size));
        // Shrinks the string to the bytes really read, in case the file became shorter after
        // fstat.
        content.resize(std::fread(content.data(), 1, content.size(), file));
    }
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    // fread returns 0 both at the end of the file and on an error, so the flag must be read before
    // fclose. After an error the partial content is dropped, while an empty file gives an empty
    // string.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return content;
}

} // namespace eqnet

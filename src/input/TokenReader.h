#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eqnet {

// A white-space separated token and the 1-based line it starts on.
struct Token {
    std::string_view text;
    int line = 0;
};

// Splits a text buffer into tokens. Any of blank, tab, line feed, carriage
// return, vertical tab and form feed separates tokens; a UTF-8 byte-order
// mark at the very start is skipped. Lines end with LF, CRLF or a lone CR.
class TokenReader {
public:
    explicit TokenReader(std::string_view text);

    // The next token, or nothing at the end of the text.
    std::optional<Token> next();
    // Line of the last token handed out (1 before the first).
    int lastLine() const { return lastTokenLine; }

private:
    std::string_view text;
    std::size_t position = 0;
    int line = 1;
    int lastTokenLine = 1;
};

enum class ParseStatus { ok, notANumber, outOfRange };

// Whole-token parsers. A number is an optional sign, digits with an optional
// decimal point and an optional exponent; "nan", "inf" and hexadecimal forms
// are not numbers. A value too small for a double reads as the nearest
// double (possibly 0); one too large is out of range.
ParseStatus parseReal(std::string_view token, double& value);
// Optional sign and decimal digits only, within the 32-bit range.
ParseStatus parseWholeNumber(std::string_view token, int& value);

// The token for an error message: quoted, shortened, unprintable bytes as \xNN.
std::string quoteToken(std::string_view token);

// The whole content of a file, or nothing if it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

} // namespace eqnet

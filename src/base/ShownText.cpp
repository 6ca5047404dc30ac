/*
 * Makes outside text fit for an error line by scanning it for bytes to escape and rebuilding it
 * only when there is one.
 */
#include "base/ShownText.h"

#include <algorithm>

namespace eqnet {

namespace {

bool escaped(unsigned char byte, bool asciiOnly)
{
    // The byte must come in unsigned: as a negative char, 0x80 and above would compare below 0x20.
    return byte < 0x20 || byte == 0x7f || (asciiOnly && byte >= 0x80);
}

} // namespace

std::string shownText(std::string_view text, bool asciiOnly)
{
    const auto isEscaped = [asciiOnly](char c) { return escaped(static_cast<unsigned char>(c), asciiOnly); };
    if (std::none_of(text.begin(), text.end(), isEscaped)) {
        return std::string(text);
    }
    constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size() + 16);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (escaped(byte, asciiOnly)) {
            shown += "\\x";
            // High half first: a line feed, 0x0A, gives digits 0 and A, so \x0A.
            shown += hexDigits[byte >> 4];
            shown += hexDigits[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string shownName(const std::filesystem::path& path)
{
    return shownText(path.native());
}

} // namespace eqnet

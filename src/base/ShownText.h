#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace eqnet {

// Text from outside the program (a file name, a token, an argument) as an
// error line may show it: each control character (bytes 0x00 to 0x1F and
// 0x7F) as \xNN, so that a name holding a line feed cannot split the line
// and one holding an escape sequence cannot drive the terminal. With
// `asciiOnly`, bytes from 0x80 on are shown as \xNN too (for tokens of
// number files, which should hold ASCII only); else they are kept, so that
// names in UTF-8 stay readable.
std::string shownText(std::string_view text, bool asciiOnly = false);

// A path as given, for an error line: shownText of its text.
std::string shownName(const std::filesystem::path& path);

} // namespace eqnet

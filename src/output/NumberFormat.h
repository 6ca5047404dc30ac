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
// The same through the general correctly rounded conversion only; the fast
// path of writeScientific must always agree with it.
int writeScientificExact(char* out, double value);

// Console notation: the stream's default (six significant digits, fixed or
// exponent form, trailing zeros dropped) with a three-digit exponent
// ("0.001", "33.3333", "1e-005").
std::string formatConsoleDouble(double value);

std::string formatScientific(double value);

// Appends text right-aligned in a field of the given width (0: no padding).
void appendField(std::string& out, std::string_view text, int width);
void appendInteger(std::string& out, std::int64_t value, int width);
void appendScientific(std::string& out, double value, int width);

} // namespace eqnet

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <string>

#include "format/NumberFormat.h"

namespace eqnet {
namespace {

// Network-file notation of one value.
std::string fileNotation(double value)
{
    char buffer[maxNumberChars];
    return std::string(buffer, static_cast<std::size_t>(writeScientific(buffer, value)));
}

// The same from the general correctly rounded conversion alone, the
// exponent widened to three digits.
std::string generalConversion(double value)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 4);
    std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e'); // none in "inf"
    if (e != std::string::npos && text.size() - (e + 2) < 3) {
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    }
    return text;
}

struct FormatCase {
    double value;
    const char* file;
    const char* console;
};

TEST(NumberFormat, FileAndConsoleNotation)
{
    const FormatCase cases[] = {
        {0.0, "0.0000e+000", "0"},
        {0.0025, "2.5000e-003", "0.0025"},
        {0.012345678, "1.2346e-002", "0.0123457"},
        {-0.000047, "-4.7000e-005", "-4.7e-005"},
        {1234.5, "1.2345e+003", "1234.5"},
        {1e-100, "1.0000e-100", "1e-100"},
        {1e-5, "1.0000e-005", "1e-005"},
        {0.001, "1.0000e-003", "0.001"},
        {0.0001, "1.0000e-004", "0.0001"},
        {100.0 / 3.0, "3.3333e+001", "33.3333"},
        {12.5, "1.2500e+001", "12.5"},
        {999999.0, "1.0000e+006", "999999"},
        {999940.0, "9.9994e+005", "999940"},
        {1e6, "1.0000e+006", "1e+006"},
        {1.5e300, "1.5000e+300", "1.5e+300"},
        {-2.0, "-2.0000e+000", "-2"},
        {0.002138, "2.1380e-003", "0.002138"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(fileNotation(c.value), c.file) << c.value;
        EXPECT_EQ(formatConsoleDouble(c.value), c.console) << c.value;
    }
}

TEST(NumberFormat, MantissaRoundsToNearestAtTheFourthDecimal)
{
    EXPECT_EQ(fileNotation(1.23456e-3), "1.2346e-003");
    EXPECT_EQ(fileNotation(9.99996), "1.0000e+001");
    EXPECT_EQ(fileNotation(std::numeric_limits<double>::denorm_min()), "4.9407e-324");
}

TEST(NumberFormat, FieldsAreRightAligned)
{
    const std::string expected = std::string(19, ' ') + "7" + std::string(13, ' ') + "-1" + "31" + std::string(4, ' ')
                                 + "2.5000e-003" + std::string(3, ' ') + "-4.7000e-005";
    std::string text = "before ";
    LineWriter line(text, 5);
    line.integer(7, 20);
    line.integer(-1, 15);
    line.integer(31, 0);
    line.scientific(0.0025, 15);
    line.scientific(-0.000047, 15);
    line.end();
    EXPECT_EQ(text, "before " + expected + "\n");

    std::string appended;
    appendInteger(appended, 7, 20);
    appendInteger(appended, -1, 15);
    appendInteger(appended, 31, 0);
    appendField(appended, "2.5000e-003", 15);
    EXPECT_EQ(appended, expected.substr(0, expected.size() - 15));
}

TEST(NumberFormat, FastScientificAgreesWithTheGeneralConversion)
{
    // Exact halfway values, values one ulp either side of them, decade
    // boundaries and the carry into the next decade.
    std::vector<double> values = {12345.5, 1.00005, 0.000123455, 99999.5, 9.99995, 9.99995e-5, 1e-5, 1e22, 1e23,
                                  1e-22, 1e-23, 123456789.0, 5e-324, 1.7976931348623157e308, 0.1, 0.5, 1.0};
    for (const double v : std::vector<double>(values)) {
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, INFINITY));
        values.push_back(-v);
    }
    // Random bit patterns over the whole range, and random values in the
    // ranges network files hold.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 200000; ++k) {
        const std::uint64_t bits = next();
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) {
            values.push_back(v);
        }
        values.push_back(static_cast<double>(next() >> 11) * 0x1p-53 * std::pow(10.0, static_cast<double>(next() % 30) - 20.0));
    }
    for (const double v : values) {
        ASSERT_EQ(fileNotation(v), generalConversion(v)) << std::hexfloat << v;
    }
}

} // namespace
} // namespace eqnet

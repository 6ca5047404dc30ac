/*
 * Checks the conversion of numbers to text in network-file and console notation, the padding to
 * column widths, and LineWriter, which builds whole lines. Expected text comes from literal tables
 * for chosen values and from std::to_chars or std::to_string for large sets. The large sets aim at
 * the places where a fast conversion can go wrong: ties, carries into a new digit, the ends of the
 * double range and random bit patterns. The random values start from a fixed state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "format/NumberFormat.h"

namespace eqnet {
namespace {

// Network-file notation of one value.
std::string fileNotation(double value)
{
    // The text is built from the returned length, so no terminating zero is needed. The buffer
    // must hold the longest number, which is what maxNumberChars is relied on for.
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
    // std::to_chars writes at least two exponent digits and the files use three. In "2.5000e-03"
    // the e is at 6 and the length is 10, so 10 - 8 = 2 digits follow the sign and one zero goes
    // in at 8: "2.5000e-003". Exponents such as -100 already have three and stay.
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
    // The file column keeps five significant digits, the console column up to six without trailing
    // zeros. So 999999 rounds up to 1.0000e+006 in a file but prints in full on the console. The
    // console changes to an exponent below 0.0001 and from 1e6 on, and that exponent has three
    // digits as well.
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
    // Rounding carries through all digits: 9.99996 becomes 10.000, so the mantissa goes back to 1
    // and the exponent rises by one.
    EXPECT_EQ(fileNotation(9.99996), "1.0000e+001");
    EXPECT_EQ(fileNotation(std::numeric_limits<double>::denorm_min()), "4.9407e-324");
}

TEST(NumberFormat, FieldsAreRightAligned)
{
    const std::string expected = std::string(19, ' ') + "7" + std::string(13, ' ') + "-1" + "31" + std::string(4, ' ')
        + "2.5000e-003" + std::string(3, ' ') + "-4.7000e-005";
    // The text in front shows that the writer adds to the string and does not replace it.
    std::string text = "before ";
    LineWriter line(text, 5);
    line.integer(7, 20);
    line.integer(-1, 15);
    // Width 0 means no padding and no separator, so the 31 follows the -1 directly, as "-131".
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
    // The last field was not appended here; its 3 blanks and 12 characters are the 15 that are cut
    // off.
    EXPECT_EQ(appended, expected.substr(0, expected.size() - 15));
}

// A xorshift step that updates the caller's state and returns it. The state must not be zero, as
// zero would stay zero forever.
std::uint64_t nextRandom(std::uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

double fromBits(std::uint64_t bits)
{
    double value = 0.0;
    // Copying the bytes is the defined way to view an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(NumberFormat, FastScientificAgreesWithTheGeneralConversion)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  2.2250738585072009e-308,
                                  1.7976931348623157e308,
                                  0.1,
                                  0.5,
                                  1.0,
                                  1e22,
                                  1e23,
                                  1e-22,
                                  1e-23,
                                  123456789.0,
                                  1e-5,
                                  9.99995e-5};
    // Exact ties, which round to the even digit: n.5 × 10^p for five-digit
    // n, and 2^-8 = 0.00390625.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    values.push_back(0.00390625);
    for (const double tie : {12345.5, 12344.5, 99999.5, 10000.5, 24999.5}) {
        // Below 1e15 these products are whole numbers that a double holds exactly, so each one
        // stays a true tie. For example 12344.5 goes to the even 1.2344e+004 and 12345.5 to
        // 1.2346e+004.
        for (double scaled = tie; scaled < 1e15; scaled *= 10.0) {
            values.push_back(scaled);
        }
    }
    // Every decimal exponent: powers of ten, the carry point d.99995 and
    // random halfway points n.5 × 10^(E-4), each with the doubles a few
    // ulps either side of it.
    for (int exponent = -324; exponent <= 308; ++exponent) {
        const double unit = std::pow(10.0, static_cast<double>(exponent - 4));
        for (const double halfway :
             {10000.0, 99999.5, 10000.5, static_cast<double>(10000 + nextRandom(state) % 90000) + 0.5}) {
            double v = halfway * unit;
            // At the ends of the exponent range the unit or the product can become zero or
            // infinite; such a value has no halfway point to test.
            if (!std::isfinite(v) || v == 0.0) {
                continue;
            }
            // Three steps down and then seven values upwards cover the point itself and three
            // doubles on each side.
            for (int ulps = 0; ulps < 3; ++ulps) {
                v = std::nextafter(v, 0.0);
            }
            for (int ulps = 0; ulps < 7; ++ulps) {
                values.push_back(v);
                values.push_back(-v);
                v = std::nextafter(v, INFINITY);
            }
        }
    }
    // Random bit patterns over the whole range (every exponent), random
    // subnormals and random values in the ranges network files hold.
    for (int k = 0; k < 1500000; ++k) {
        values.push_back(fromBits(nextRandom(state)));
        // The shift by 12 clears the sign and the exponent bits, which leaves a subnormal or zero.
        values.push_back(fromBits(nextRandom(state) >> 12));
        // The shift by 11 leaves 53 bits, so the first factor lies in [0, 1); the power of ten
        // runs from 1e-20 to 1e9.
        values.push_back(static_cast<double>(nextRandom(state) >> 11) * 0x1p-53
                         * std::pow(10.0, static_cast<double>(nextRandom(state) % 30) - 20.0));
    }
    for (const double v : values) {
        // Stops at the first difference, as millions of values could otherwise each print a
        // failure. The hexadecimal form shows the exact double.
        ASSERT_EQ(fileNotation(v), generalConversion(v)) << std::hexfloat << v;
    }
}

std::string rightAligned(const std::string& text, int width)
{
    // Text longer than the width comes back whole: max keeps the pad count from going negative and
    // turning into a huge size.
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

TEST(NumberFormat, IntegersAtEveryDigitCountInEveryWidth)
{
    // The smallest value is listed by itself because its negation would overflow. With its sign it
    // has 20 characters, so it fills the widest column exactly.
    std::vector<std::int64_t> values
        = {0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    std::int64_t power = 1;
    for (int digits = 1; digits <= 18; ++digits) {
        power *= 10;
        // For digits = 1 these are 9, 10, 11 and 8: values on both sides of the step to one more
        // digit. The last power, 10^18, still fits into 64 bits.
        for (const std::int64_t v : {power - 1, power, power + 1, power / 2 + 3}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (const int width : {0, 1, 15, 20}) {
        std::string expected;
        std::string appended;
        std::string written;
        for (const std::int64_t v : values) {
            expected += rightAligned(std::to_string(v), width);
            appendInteger(appended, v, width);
            // A new writer for each value, on the same string, so each one has to continue after
            // the lines already there.
            LineWriter line(written, 1);
            line.integer(v, width);
            line.end();
            expected += '\n';
            // appendInteger adds no line end, while end() does, so it is added by hand to keep the
            // two texts equal.
            appended += '\n';
        }
        EXPECT_EQ(written, expected) << "width " << width;
        EXPECT_EQ(appended, expected) << "width " << width;
    }
}

TEST(NumberFormat, LinesLongerThanTheWritersBufferAndValuesOnlyTheGeneralConversionWrites)
{
    // A line of many fields (the pore lines of highly connected pores),
    // after text already there; then values the fast path leaves to the
    // general conversion (ties, infinities, NaN), padded the same way.
    for (const std::size_t fields :
         {std::size_t{1}, std::size_t{40}, std::size_t{51}, std::size_t{52}, std::size_t{300}}) {
        std::string text = "header\n";
        std::string expected = text;
        // The number of fields is given up front: the integers plus the five doubles written after
        // them.
        LineWriter line(text, fields + 5);
        for (std::size_t k = 0; k < fields; ++k) {
            // Gives integers of mixed length, from -2 for k = 0 up to 100000 at most, so the
            // padding changes from field to field.
            const auto value = static_cast<std::int64_t>(k * 7919 % 100003) - 2;
            line.integer(value, k % 3 == 0 ? 20 : 15);
            expected += rightAligned(std::to_string(value), k % 3 == 0 ? 20 : 15);
        }
        constexpr double infinity = std::numeric_limits<double>::infinity();
        for (const double v : {12345.5, infinity, -infinity, std::numeric_limits<double>::quiet_NaN(), -0.0}) {
            line.scientific(v, 15);
            expected += rightAligned(generalConversion(v), 15);
        }
        // The line is compared after end(), which finishes it with the line feed added to the
        // expected text below.
        line.end();
        EXPECT_EQ(text, expected + "\n") << fields << " fields";
    }
}

} // namespace
} // namespace eqnet

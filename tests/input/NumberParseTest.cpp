#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/NumberScan.h"
#include "input/TokenReader.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The value the general conversion gives (the token must be one number).
double generalValue(const std::string& token)
{
    double value = 0.0;
    const char* begin = token.data() + (token[0] == '+' ? 1 : 0);
    std::from_chars(begin, token.data() + token.size(), value);
    return value;
}

// parseReal's short path gives exactly the bits of the general conversion,
// on the network files' notation and on other decimal forms, across the
// range where the short path applies and past it.
TEST(NumberParse, RealsMatchTheGeneralConversionBitForBit)
{
    MersenneTwister generator;
    generator.seedWithWord(11u);
    const char* formats[] = {"%.4e", "%.17g", "%.6f", "%.12e", "%.0f", "%.3E", "%+.5e"};
    char text[64];
    for (int k = 0; k < 200000; ++k) {
        const double mantissa = generator.nextUnit(10.0);
        const int exponent = static_cast<int>(generator.nextUnit(70.0)) - 35;
        double value = mantissa * std::pow(10.0, exponent);
        if (k % 3 == 0) {
            value = -value;
        }
        std::snprintf(text, sizeof text, formats[k % 7], value);
        std::string token = text;
        if (k % 5 == 0) {
            // Three-digit exponents, as the network files write them.
            const auto e = token.find_first_of("eE");
            if (e != std::string::npos && token.size() - e == 4) {
                token.insert(e + 2, "0");
            }
        }
        double parsed = 0.0;
        ASSERT_EQ(parseReal(token, parsed), ParseStatus::ok) << token;
        ASSERT_EQ(bitsOf(parsed), bitsOf(generalValue(token))) << token;
    }
    for (const std::string token :
         {"9007199254740993", "9007199254740992e-22", "123456789012345678901", "0.000", "-0.0000e+000", "1.2345e-022",
          "1.2345e-023", "4e22", "4e23", ".5", "5.", "00012"}) {
        double parsed = 0.0;
        ASSERT_EQ(parseReal(token, parsed), ParseStatus::ok) << token;
        EXPECT_EQ(bitsOf(parsed), bitsOf(generalValue(token))) << token;
    }
}

TEST(NumberParse, WholeNumbersOfEveryLength)
{
    for (const auto& [token, expected] :
         std::initializer_list<std::pair<const char*, int>>{{"0", 0},
                                                            {"-1", -1},
                                                            {"+12", 12},
                                                            {"999999999", 999999999},
                                                            {"1000000000", 1000000000},
                                                            {"-2147483648", -2147483648},
                                                            {"0000000000007", 7}}) {
        int value = 0;
        EXPECT_EQ(parseWholeNumber(token, value), ParseStatus::ok) << token;
        EXPECT_EQ(value, expected) << token;
    }
    for (const char* token : {"", "-", "+", "1-", "--1", "+-1", "1 2", "0x10", "1.0"}) {
        int value = 0;
        EXPECT_EQ(parseWholeNumber(token, value), ParseStatus::notANumber) << token;
    }
}

// In a text, with room behind the token, numbers are read eight digits at a
// time: every token read so gives the general conversion's bits and ends
// where the token does; the rest is left to the general conversion. Digit
// runs of every length around 8 and 16 and every end of a token are tried.
TEST(NumberParse, NumbersReadInPlaceMatchTheGeneralConversion)
{
    MersenneTwister generator;
    generator.seedWithWord(5u);
    const auto digits = [&](int count) {
        std::string run;
        for (int k = 0; k < count; ++k) {
            run += static_cast<char>('0' + static_cast<int>(generator.nextUnit(10.0)));
        }
        return run;
    };
    const std::string signs[] = {"", "-", "+"};
    const std::string exponents[] = {"", "e-06", "E+3", "e22", "e-22", "e-023", "e0001", "e", "e+", "e1x"};
    const std::string ends[] = {" ", "\n", "\r", "\t", "x", ",", ".5"};
    int readInPlace = 0;
    for (int k = 0; k < 100000; ++k) {
        const int whole = static_cast<int>(generator.nextUnit(19.0));
        const int fraction = static_cast<int>(generator.nextUnit(19.0)) - 1;
        std::string token = signs[k % 3] + digits(whole) + (fraction >= 0 ? "." + digits(fraction) : "")
            + exponents[static_cast<std::size_t>(k / 3) % 10];
        const std::string end = ends[static_cast<std::size_t>(k / 7) % 7];
        const std::string text = token + end + std::string(48, '9');
        const char* p = text.data();
        double value = -1.0;
        if (!scanShortReal(p, text.data() + text.size(), value)) {
            continue;
        }
        ++readInPlace;
        ASSERT_TRUE(isTokenSpace(end[0])) << token << end;
        ASSERT_EQ(p, text.data() + token.size()) << token;
        double general = 0.0;
        ASSERT_EQ(parseReal(token, general), ParseStatus::ok) << token;
        ASSERT_EQ(bitsOf(value), bitsOf(general)) << token;
        ASSERT_EQ(bitsOf(value), bitsOf(generalValue(token))) << token;
    }
    EXPECT_GT(readInPlace, 10000);
}

} // namespace
} // namespace eqnet

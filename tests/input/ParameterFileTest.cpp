/*
 * Checks that run parameters are taken from the text of default.dat purely by token position, and
 * that a bad or absent token ends in a RunError whose wording is compared in full. Both tests hand
 * strings straight to parseRunParameters, so no file has to exist on disk. Accepted texts are
 * judged by the five fields of the result, refused ones by the message alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/RunError.h"
#include "input/ParameterFile.h"

namespace eqnet {
namespace {

TEST(ParameterFile, ReadsTwelveTokensByPositionOnly)
{
    const std::string layouts[] = {
        "Network dimensions X Y Z\n0.002 0.003 0.001\nPores Throats\n6000 12000\n",
        "a b c d e 0.002 0.003 0.001 f g 6000 12000",
        // Labels that look like numbers are still labels; tokens after the twelfth are never read.
        "1 2 3 4 5\r\n2e-3\r\n0.003\r\n1e-3\r\n7 8\r\n+6000\r\n12000 garbage 4.5 -1\r\n",
    };
    for (const std::string& text : layouts) {
        const RunParameters parameters = parseRunParameters(text);
        EXPECT_EQ(parameters.lengthX, 0.002);
        EXPECT_EQ(parameters.lengthY, 0.003);
        EXPECT_EQ(parameters.lengthZ, 0.001);
        EXPECT_EQ(parameters.numPores, 6000);
        EXPECT_EQ(parameters.numThroatsDesired, 12000);
    }
    // Zero is a valid count for pores and throats, whereas a box length of 0 is refused in the
    // next test.
    const RunParameters zero = parseRunParameters("a b c d e 1 1 1 f g 0 0");
    EXPECT_EQ(zero.numPores, 0);
    EXPECT_EQ(zero.numThroatsDesired, 0);
}

TEST(ParameterFile, ReportsTheTokenAndWhatWasExpected)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a b c d e 0.002 0.002",
         "default.dat, token 8 (box length along z): expected 12 tokens (five labels, three box lengths, two labels, "
         "two counts), found the end of the file after 7 tokens"},
        {"",
         "default.dat, token 1 (label): expected 12 tokens (five labels, three box lengths, two labels, two counts), "
         "found the end of the file after 0 tokens"},
        {"a b c d e\nx 1 1 f g 1 1",
         "default.dat, line 2, token 6 (box length along x): expected a positive number of metres, found \"x\""},
        {"a b c d e 1 -1 1 f g 1 1",
         "default.dat, line 1, token 7 (box length along y): expected a positive number of metres, found \"-1\""},
        {"a b c d e 1 1 0 f g 1 1",
         "default.dat, line 1, token 8 (box length along z): expected a positive number of metres, found \"0\""},
        {"a b c d e 1 1 1e999 f g 1 1",
         "default.dat, line 1, token 8 (box length along z): expected a positive number of metres, found \"1e999\""},
        {"a b c d e 1 1 1 f g -5 1",
         "default.dat, line 1, token 11 (number of pores): expected a whole number of at least 0, found \"-5\""},
        {"a b c d e 1 1 1 f g 12.5 1",
         "default.dat, line 1, token 11 (number of pores): expected a whole number of at least 0, found \"12.5\""},
        {"a b c d e 1 1 1 f g 1 3000000000",
         "default.dat, line 1, token 12 (desired number of throats): expected a whole number of at most 2147483647, "
         "found \"3000000000\""},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseRunParameters(text);
            // Reached only if the parse returns normally; without it a wrongly accepted text would
            // pass unnoticed.
            ADD_FAILURE() << "no error for: " << text;
        } catch (const RunError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

} // namespace
} // namespace eqnet

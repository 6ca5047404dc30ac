/*
 * Checks how the pore and throat tables and their single numbers are read from text. The small
 * tests fix the column order, the free line layout, the exact error messages and the rules for one
 * token. The last test builds a table of several megabytes and requires the same rows and the same
 * messages on several threads as on one. Failures travel as RunError, which two helpers turn into
 * strings so that they can be compared like values.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "input/TokenReader.h"

namespace eqnet {
namespace {

// Returns the RunError text, or "no error" when the parse succeeds, so a wrongly accepted input
// shows up as a mismatch against the expected message. Another exception type is not caught here
// and fails the whole test.
std::string errorOf(void (*parse)(const std::string&), const std::string& text)
{
    try {
        parse(text);
    } catch (const RunError& error) {
        return error.what();
    }
    return "no error";
}

// Fixes the row count at 2 so that the function has the plain signature errorOf and the case table
// take.
void parseTwoPores(const std::string& text)
{
    parsePoreStatistics(text, 2);
}

void parseTwoThroats(const std::string& text)
{
    parseThroatStatistics(text, 2);
}

TEST(StatisticsInput, ReadsColumnsInFileOrderWhateverTheLineLayout)
{
    // Two rows of five columns: coordination number, volume, radius, shape factor, length. The
    // three texts hold the same ten numbers, so one set of expectations serves them all.
    const std::string rows = "3 6.7e-14 8.9e-06 0.029 4.9e-05\n2 1.3e-13 1.1e-05 0.027 4.6e-05";
    const std::string oneNumberPerLine = "3\n6.7e-14\n8.9e-06\n0.029\n4.9e-05\n2\n1.3e-13\n1.1e-05\n0.027\n4.6e-05\n";
    // The literal is split after the byte-order mark because a hex escape takes every hex digit
    // that follows: the 3 of the first value would otherwise become part of it.
    const std::string crlfAndTabs = "\xEF\xBB\xBF"
                                    "3\t6.7e-14 8.9e-06\r\n0.029 4.9e-05 2 1.3e-13 +1.1e-05 0.027 4.6e-05\r\n";
    for (const std::string& text : {rows, oneNumberPerLine, crlfAndTabs}) {
        const auto table = parsePoreStatistics(text, 2);
        ASSERT_EQ(table.size(), 2u);
        EXPECT_EQ(table[0].coordinationNumber, 3);
        // Exact equality is meant: the parser must arrive at the same double as the compiler does
        // for the same decimal digits.
        EXPECT_EQ(table[0].volume, 6.7e-14);
        EXPECT_EQ(table[0].radius, 8.9e-06);
        EXPECT_EQ(table[0].shapeFactor, 0.029);
        EXPECT_EQ(table[0].length, 4.9e-05);
        EXPECT_EQ(table[1].coordinationNumber, 2);
        EXPECT_EQ(table[1].radius, 1.1e-05);
    }

    // Throat columns come in another order than pore columns: radius, shape factor, total length,
    // length, volume. One row is asked for, so reading ends after the fifth token.
    const auto throats
        = parseThroatStatistics("1.15e-05 0.0325 5.3e-06 1.6e-05 1.5e-16 trailing words are never read", 1);
    ASSERT_EQ(throats.size(), 1u);
    EXPECT_EQ(throats[0].radius, 1.15e-05);
    EXPECT_EQ(throats[0].shapeFactor, 0.0325);
    EXPECT_EQ(throats[0].totalLength, 5.3e-06);
    EXPECT_EQ(throats[0].length, 1.6e-05);
    EXPECT_EQ(throats[0].volume, 1.5e-16);
    // With no rows needed, an empty text is complete and not an early end of file.
    EXPECT_TRUE(parseThroatStatistics("", 0).empty());
}

TEST(StatisticsInput, ReportsFileLineRowColumnAndWhatWasFound)
{
    struct Case {
        void (*parse)(const std::string&);
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {parseTwoPores, "3 1 1 1 1\n4.5 1 1 1 1\n",
         "PoreData.txt, line 2, row 2, column 1 (coordination number): expected a whole number, found \"4.5\""},
        {parseTwoPores, "coord volume radius shape length\n3 1 1 1 1\n",
         "PoreData.txt, line 1, row 1, column 1 (coordination number): expected a whole number, found \"coord\""},
        {parseTwoPores, "3 1 1 1 1\n2 1 nan 1 1\n",
         "PoreData.txt, line 2, row 2, column 3 (radius): expected a number, found \"nan\""},
        {parseTwoPores, "3 1 1 1 1 9999999999 1 1 1 1",
         "PoreData.txt, line 1, row 2, column 1 (coordination number): expected a whole number within the 32-bit "
         "range, found \"9999999999\""},
        {parseTwoPores, "3 1 1 1 1\n2 1 1",
         "PoreData.txt, row 2, column 4 (shape factor): expected a number, found the end of the file after line 2 (the "
         "run needs 2 rows)"},
        {parseTwoPores, "3 1 1 1 1\n",
         "PoreData.txt, row 2, column 1 (coordination number): expected a number, found the end of the file after line "
         "1 (the run needs 2 rows)"},
        {parseTwoThroats, "1 1 1 1 1\n1 1 1e999 1 1\n",
         "throatData.txt, line 2, row 2, column 3 (total length): expected a number within the range of a double, "
         "found \"1e999\""},
        {parseTwoThroats, "1 1 1 1 1\n1 1 1 1 inf\n",
         "throatData.txt, line 2, row 2, column 5 (volume): expected a number, found \"inf\""},
        {parseTwoThroats, "1 1 1 1 1,5\n",
         "throatData.txt, line 1, row 1, column 5 (volume): expected a number, found \"1,5\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.parse, c.text), c.message) << c.text;
    }
}

TEST(TokenParsing, NumbersFollowStreamExtractionButWholeTokensOnly)
{
    struct Case {
        const char* token;
        ParseStatus status;
        double value;
    };
    // Overflow and underflow differ: 1e999 is out of range, while 1e-400 is accepted as 0. The
    // words nan and inf and the hexadecimal 0x1p3 are refused although strtod would take them. A
    // valid start is not enough either, as 1.2.3 shows.
    const Case reals[] = {
        {"1.5", ParseStatus::ok, 1.5},         {"+1.5", ParseStatus::ok, 1.5},
        {"-.5", ParseStatus::ok, -0.5},        {"5.", ParseStatus::ok, 5.0},
        {"2E-3", ParseStatus::ok, 2e-3},       {"1e-400", ParseStatus::ok, 0.0},
        {"1e999", ParseStatus::outOfRange, 0}, {"-1e999", ParseStatus::outOfRange, 0},
        {"nan", ParseStatus::notANumber, 0},   {"-inf", ParseStatus::notANumber, 0},
        {"0x1p3", ParseStatus::notANumber, 0}, {"1.2.3", ParseStatus::notANumber, 0},
        {"+-1", ParseStatus::notANumber, 0},   {"e5", ParseStatus::notANumber, 0},
    };
    for (const Case& c : reals) {
        // Starts at a value that no accepted case expects, so a parse that reports ok without
        // storing a result is caught.
        double value = -1.0;
        EXPECT_EQ(parseReal(c.token, value), c.status) << c.token;
        // The value is compared for accepted tokens only; the 0 in the other cases is a filler.
        if (c.status == ParseStatus::ok) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
    // 4e-320 lies below the smallest normal double but is still representable as a subnormal, so
    // it must not be flushed to zero or refused.
    double tiny = 0.0;
    ASSERT_EQ(parseReal("4e-320", tiny), ParseStatus::ok);
    EXPECT_GT(tiny, 0.0);

    int whole = 0;
    EXPECT_EQ(parseWholeNumber("+7", whole), ParseStatus::ok);
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(parseWholeNumber("-2147483648", whole), ParseStatus::ok);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus sign
    // is applied.
    EXPECT_EQ(whole, -2147483647 - 1);
    EXPECT_EQ(parseWholeNumber("2147483648", whole), ParseStatus::outOfRange);
    EXPECT_EQ(parseWholeNumber("4.0", whole), ParseStatus::notANumber);
    EXPECT_EQ(parseWholeNumber("1e3", whole), ParseStatus::notANumber);
}

TEST(TokenParsing, QuotedTokensAreShortAndPrintable)
{
    // Bytes outside printable ASCII are escaped one at a time, so the two-byte letter gives two
    // escapes.
    EXPECT_EQ(quoteToken("ab\x01\xC3\xA9"), "\"ab\\x01\\xC3\\xA9\"");
    // Of 50 characters the first 40 are kept, and the dots mark the cut.
    EXPECT_EQ(quoteToken(std::string(50, 'x')), "\"" + std::string(40, 'x') + "...\"");
}

// A large pore file (several chunks for several threads) whose rows are laid
// out in every way the reader accepts: a byte-order mark, rows split over
// lines, CRLF and lone CR line ends, tabs, plus signs, and words after the
// last row needed.
std::string largePoreText(int rows)
{
    std::string text = "\xEF\xBB\xBF";
    const char* const separators[] = {" ", "\n", "\t", "\r\n", "\r", "  \n\n"};
    for (int row = 0; row < rows; ++row) {
        // Each value can be worked out from the row number. Row 18 gives 1, +18e-18, 18.5e-7,
        // 0.018 and 18.25e-9.
        const std::string values[]
            = {std::to_string(row % 17), "+" + std::to_string(row) + "e-18", std::to_string(row % 1000) + ".5e-7",
               "0.0" + std::to_string(row % 89), std::to_string(row) + ".25e-9"};
        for (int column = 0; column < 5; ++column) {
            text += values[column];
            // Six separators against five columns shift the pattern by one place per row: row 0
            // uses separators 0 to 4, row 1 uses 5, 0, 1, 2, 3. Every column therefore meets every
            // separator within six rows, and rows often do not end at a line end.
            text += separators[(row * 5 + column) % 6];
        }
    }
    return text + "trailing words are never read";
}

// The same idea as errorOf, with the row and thread counts passed through.
std::string poreErrorOn(const std::string& text, int rows, int threads)
{
    try {
        parsePoreStatistics(text, rows, threads);
    } catch (const RunError& error) {
        return error.what();
    }
    return "no error";
}

TEST(StatisticsInput, ParsesLargeTablesOnSeveralThreadsAlikeWithTheSameErrors)
{
    const int rows = 200000;
    const std::string text = largePoreText(rows);
    // 8u << 20 is 8388608 bytes. The check stops the test if a change to the generated text makes
    // it too small for the comparison between threads to mean much.
    ASSERT_GT(text.size(), 8u << 20);
    const auto single = parsePoreStatistics(text, rows, 1);
    for (const int threads : {2, 5, 16}) {
        const auto parallel = parsePoreStatistics(text, rows, threads);
        ASSERT_EQ(parallel.size(), single.size());
        for (std::size_t row = 0; row < single.size(); ++row) {
            ASSERT_EQ(parallel[row].coordinationNumber, single[row].coordinationNumber) << row;
            ASSERT_EQ(parallel[row].volume, single[row].volume) << row;
            ASSERT_EQ(parallel[row].radius, single[row].radius) << row;
            ASSERT_EQ(parallel[row].shapeFactor, single[row].shapeFactor) << row;
            ASSERT_EQ(parallel[row].length, single[row].length) << row;
        }
        // Too few rows, a bad token late and one early: the messages of the
        // reading row by row, line numbers included.
        std::string badLate = text;
        // The last value, 199999.25e-9, has 12 characters and is followed by a two-character CRLF.
        // Going back 12 from the trailing words lands on its third character, giving 19x999.25e-9:
        // the very last token needed is bad.
        badLate.replace(badLate.rfind("trailing") - 12, 1, "x");
        std::string badEarly = text;
        badEarly.replace(text.size() / 3, 1, "%");
        // Asking for one row more than the table holds sends the parser into the trailing words,
        // where row 200001 should have its coordination number.
        for (const auto& [bad, wanted] :
             {std::pair{text, rows + 1}, std::pair{badLate, rows}, std::pair{badEarly, rows}}) {
            // The message from one thread is the reference. It must be a real error first, or two
            // runs that both return "no error" would count as agreement.
            const std::string message = poreErrorOn(bad, wanted, 1);
            EXPECT_NE(message, "no error");
            EXPECT_EQ(poreErrorOn(bad, wanted, threads), message) << threads << " threads";
        }
    }
}

} // namespace
} // namespace eqnet

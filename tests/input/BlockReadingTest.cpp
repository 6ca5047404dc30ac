/*
 * Checks that reading a file in blocks gives the tokens, line numbers, rows and errors that
 * reading the whole text gives. The reference comes from a TokenReader or a one-thread parse of
 * the text in memory; the same text then goes to a file and is read through a TextWindow or
 * readThroatStatistics with different thread counts and, for the window, different block sizes.
 * tokensThrough drives the window by hand: scan to the end, advance, refill, and repeat until
 * refill returns false. Generated texts run token lengths and separators on different cycles so
 * that cuts fall in many places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFolder.h"
#include "base/RunError.h"
#include "input/InputFile.h"
#include "input/NumberScan.h"
#include "input/StatisticsFiles.h"
#include "input/TextWindow.h"
#include "input/TokenReader.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// A text with every way a line can end and tokens of every length, so that
// blocks of a few bytes cut tokens, CRLF pairs and the byte-order mark.
std::string awkwardText()
{
    std::string text = "\xEF\xBB\xBF";
    const char* const separators[] = {" ", "\r\n", "\r", "\n", "\t", " \r\r\n\n", "\v\f"};
    // Lengths repeat after 11 tokens and separators after 7, so the pairing shifts: k = 0 and k =
    // 11 both have one letter, but a blank follows the first and a tab the second.
    for (int k = 0; k < 60; ++k) {
        text += std::string(static_cast<std::size_t>(k % 11 + 1), static_cast<char>('a' + k % 26));
        text += separators[k % 7];
    }
    return text + "last";
}

// Owns its text, so a token can be compared after the window has moved on.
struct WindowToken {
    std::string text;
    int line;
};

// Every token of the window, read as a row reader reads it, with its line.
std::vector<WindowToken> tokensThrough(TextWindow& window, std::size_t blocks, int threads)
{
    std::vector<WindowToken> tokens;
    do {
        const char* p = window.begin();
        while (p != window.end()) {
            if (isTokenSpace(*p)) {
                ++p;
                continue;
            }
            const char* const start = p;
            // Stopping at the window's end takes the token as complete, so this relies on the
            // window not ending inside a token that goes on in the next block, apart from long
            // tokens that cannot be numbers.
            while (p != window.end() && !isTokenSpace(*p)) {
                ++p;
            }
            tokens.push_back({std::string(start, p), window.lineAt(window.offsetOf(start))});
        }
        // Everything up to p is used, and the window has to be told so before refill brings more.
        window.advanceTo(p);
    } while (window.refill(blocks, threads));
    return tokens;
}

TEST(BlockReading, TokensAndLinesAreTheSameWhereverTheBlocksEnd)
{
    // After a blank, the bytes of a byte-order mark are part of a token.
    for (const std::string& text : {awkwardText(), " " + awkwardText()}) {
        std::vector<WindowToken> expected;
        TokenReader reader(text);
        while (const auto token = reader.next()) {
            expected.push_back({std::string(token->text), token->line});
        }
        // Sixty generated tokens and the word "last"; the leading blank of the second text adds
        // none.
        ASSERT_EQ(expected.size(), 61u);
        RunFolder folder;
        folder.write("text", text);
        const InputFile file(folder.path() / "text", "cannot open");
        // Blocks of one or two bytes split the three-byte mark, while 4096 bytes hold the whole
        // text at once.
        for (const std::size_t blockSize : {1u, 2u, 3u, 4u, 5u, 7u, 13u, 64u, 4096u}) {
            for (const int threads : {1, 3}) {
                TextWindow window(file, blockSize);
                const std::vector<WindowToken> tokens
                    = tokensThrough(window, static_cast<std::size_t>(threads), threads);
                ASSERT_EQ(tokens.size(), expected.size()) << blockSize << " bytes a block";
                for (std::size_t k = 0; k < tokens.size(); ++k) {
                    EXPECT_EQ(tokens[k].text, expected[k].text) << blockSize << " bytes a block, token " << k;
                    EXPECT_EQ(tokens[k].line, expected[k].line) << blockSize << " bytes a block, token " << k;
                }
                EXPECT_EQ(window.lineOfLastToken(), reader.lastLine()) << blockSize << " bytes a block";
            }
        }
        TextWindow inMemory(text);
        EXPECT_EQ(tokensThrough(inMemory, 1, 1).size(), expected.size());
        EXPECT_EQ(inMemory.lineOfLastToken(), reader.lastLine());
    }
}

// A token that cannot be a number ends the reading once it is longer than
// longestTokenRead; one of digits only is read whole, however long.
TEST(BlockReading, ALongTokenIsCutOnlyWhenItCannotBeANumber)
{
    RunFolder folder;
    folder.write("letters", "1 2 " + std::string(3 * longestTokenRead, 'x') + " 3");
    folder.write("digits", "1 2 " + std::string(3 * longestTokenRead, '7') + " 3");
    const InputFile letters(folder.path() / "letters", "cannot open");
    TextWindow cut(letters, 4096);
    const std::vector<WindowToken> pieces = tokensThrough(cut, 1, 1);
    // Uncut text would give four tokens as well, so the two size checks are what show the cut: it
    // comes at most one block past the limit.
    ASSERT_GT(pieces.size(), 3u);
    EXPECT_GT(pieces[2].text.size(), longestTokenRead);
    EXPECT_LE(pieces[2].text.size(), longestTokenRead + 4096);

    const InputFile digits(folder.path() / "digits", "cannot open");
    TextWindow whole(digits, 4096);
    const std::vector<WindowToken> tokens = tokensThrough(whole, 1, 1);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].text.size(), 3 * longestTokenRead);
}

// Only a RunError becomes a message; another exception leaves the function and fails the test.
std::string errorOf(const auto& read)
{
    try {
        read();
    } catch (const RunError& error) {
        return error.what();
    }
    return "no error";
}

// Rows of several megabytes with tokens of every length, so that blocks and
// chunks end everywhere: a row may be split over lines, and lines end in
// every way.
std::string largeThroatText(int rows)
{
    std::string text;
    const char* const separators[] = {" ", "\n", "\t", "\r\n", "\r", "  \n\n", " "};
    const char* const values[] = {"1.5e-06",
                                  "0.0002204454",
                                  "3",
                                  "+0.25",
                                  "-7.000001e-10",
                                  "12345678901234567890",
                                  "0.00000000000000000000000000001",
                                  "1.",
                                  ".5",
                                  "9007199254740993",
                                  "1e-400"};
    for (int k = 0; k < rows * 5; ++k) {
        // k / 13 shifts the cycle by one every 13 tokens: k = 12 picks 84 % 11 = 7, and k = 13
        // picks 92 % 11 = 4 where 91 % 11 would be 3.
        text += values[(k * 7 + k / 13) % 11];
        text += separators[k % 7];
    }
    return text;
}

TEST(BlockReading, FilesReadInBlocksGiveTheRowsAndErrorsOfTheWholeText)
{
    const int rows = 120000;
    const std::string text = largeThroatText(rows);
    ASSERT_GT(text.size(), 5u << 20);
    const auto fromText = parseThroatStatistics(text, rows, 1);
    // A bad token right after each of the first block ends and late in the
    // file, too few rows, an out-of-range token and long tokens.
    std::vector<std::pair<std::string, int>> bad;
    for (const std::size_t at :
         {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{3} << 20, text.size() - 100}) {
        std::string broken = text;
        // Whether it hits a token or a separator, the replacement leaves a token with # in it and
        // the length unchanged.
        broken.replace(at, 1, "#");
        bad.emplace_back(broken, rows);
    }
    // The text holds exactly 120000 rows, so asking for one more runs out of tokens.
    bad.emplace_back(text, rows + 1);
    bad.emplace_back(text.substr(0, text.size() / 2) + " 1e999 " + text.substr(text.size() / 2), rows);
    bad.emplace_back(text.substr(0, 3 << 20) + " " + std::string(3 * longestTokenRead, 'x') + " ", rows);
    bad.emplace_back(text.substr(0, 3 << 20) + " " + std::string(3 * longestTokenRead, '8') + " ", rows);
    std::vector<std::string> messages;
    for (const auto& broken : bad) {
        messages.push_back(errorOf([&] { parseThroatStatistics(broken.first, broken.second, 1); }));
        // A text that parsed would give "no error" on both sides later and compare equal without
        // testing an error.
        ASSERT_NE(messages.back(), "no error");
    }
    RunFolder folder;
    for (const int threads : {1, 7}) {
        // Written again for each thread count, because the broken texts below go to the same file
        // name.
        folder.write(throatStatisticsFileName, text);
        const auto fromFile = readThroatStatistics(folder.path(), rows, threads);
        ASSERT_EQ(fromFile.size(), fromText.size());
        for (std::size_t row = 0; row < fromText.size(); ++row) {
            ASSERT_EQ(fromFile[row].radius, fromText[row].radius) << row;
            ASSERT_EQ(fromFile[row].shapeFactor, fromText[row].shapeFactor) << row;
            ASSERT_EQ(fromFile[row].totalLength, fromText[row].totalLength) << row;
            ASSERT_EQ(fromFile[row].length, fromText[row].length) << row;
            ASSERT_EQ(fromFile[row].volume, fromText[row].volume) << row;
        }
        for (std::size_t k = 0; k < bad.size(); ++k) {
            const std::string& broken = bad[k].first;
            const int wanted = bad[k].second;
            folder.write(throatStatisticsFileName, broken);
            EXPECT_EQ(errorOf([&] { readThroatStatistics(folder.path(), wanted, threads); }), messages[k])
                << threads << " threads";
            // One thread over the text in memory is the reference itself, so only more threads are
            // worth comparing.
            if (threads > 1) {
                EXPECT_EQ(errorOf([&] { parseThroatStatistics(broken, wanted, threads); }), messages[k])
                    << threads << " threads";
            }
        }
    }
}

} // namespace
} // namespace eqnet

/*
 * Runs formatInOrder with several thread counts and compares the joined text with what one thread
 * gives. The helper collects the text and the progress counts in the write callback, so a chunk
 * that is lost, repeated or out of place changes the result. The failure cases throw from each of
 * the two callbacks in turn and expect the same exception type at the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/OrderedChunks.h"

namespace eqnet {
namespace {

// The text of `lines` numbered lines written through formatInOrder, and the
// line counts each write reported.
std::string formatted(std::size_t lines, unsigned threads, std::vector<std::size_t>* reported = nullptr)
{
    std::string out;
    formatInOrder(
        lines, threads,
        [](std::string& text, std::size_t begin, std::size_t end) {
            for (std::size_t line = begin; line < end; ++line) {
                text += std::to_string(line * 7919 % 1000003) + '\n';
            }
        },
        [&](std::string& text, std::size_t linesDone) {
            // No lock guards out and reported, so this relies on writes not overlapping.
            out += text;
            if (reported != nullptr) {
                reported->push_back(linesDone);
            }
        });
    return out;
}

TEST(OrderedChunks, SameTextInLineOrderForEveryThreadCount)
{
    for (const std::size_t lines : {std::size_t{0}, std::size_t{1}, linesPerChunk, 10 * linesPerChunk + 17}) {
        const std::string expected = formatted(lines, 1);
        for (const unsigned threads : {2u, 3u, 8u, 33u}) {
            std::vector<std::size_t> reported;
            EXPECT_EQ(formatted(lines, threads, &reported), expected) << lines << " lines, " << threads << " threads";
            if (lines > 0) {
                ASSERT_FALSE(reported.empty());
                EXPECT_EQ(reported.back(), lines);
                EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
            }
        }
    }
}

TEST(OrderedChunks, AFailureStopsTheWorkersAndReachesTheCaller)
{
    const std::size_t lines = 50 * linesPerChunk;
    for (const unsigned threads : {1u, 4u}) {
        std::size_t writes = 0;
        EXPECT_THROW(formatInOrder(
                         lines, threads, [](std::string& text, std::size_t, std::size_t) { text += "x\n"; },
                         [&](std::string&, std::size_t) {
                             if (++writes == 3) {
                                 throw std::runtime_error("disk full");
                             }
                         }),
                     std::runtime_error);
        // The count stays at 3 because a write after the failed one would raise it.
        EXPECT_EQ(writes, 3u);
        EXPECT_THROW(formatInOrder(
                         lines, threads,
                         [](std::string&, std::size_t begin, std::size_t) {
                             // Compares with an exact chunk start, so it throws only if chunks
                             // begin at multiples of linesPerChunk; this is the eighth of fifty.
                             if (begin == 7 * linesPerChunk) {
                                 throw std::length_error("too long");
                             }
                         },
                         [](std::string&, std::size_t) {}),
                     std::length_error);
    }
}

} // namespace
} // namespace eqnet

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input/InputFile.h"

namespace eqnet {

// The part of a text a reader of tokens has not used yet, as far as its
// tokens are complete: the whole text when it is in memory already, or the
// blocks of a file read so far. Only the unused bytes are kept between
// blocks (the end of a token cut by a block is carried to the next), so
// reading a file takes a few blocks of memory whatever its size.
//
// Tokens are split as TokenReader splits them: a UTF-8 byte-order mark at
// the very start is skipped, and every token that starts in [begin, end)
// ends there. Of a file, a token that has grown past longestTokenRead bytes
// and holds a byte no number has is taken as ending there: no number can
// come of it, and reading on would only take memory.
class TextWindow {
public:
    explicit TextWindow(std::string_view text);
    // Reads `file` in blocks of `blockSize` bytes.
    TextWindow(const InputFile& file, std::size_t blockSize);

    const char* begin() const { return data + position; }
    const char* end() const { return data + complete; }
    // The reader has used the text up to `p` (in [begin, end]).
    void advanceTo(const char* p) { position = static_cast<std::size_t>(p - data); }

    // Reads the next `blocks` blocks, on up to `threads` threads, keeping
    // the unused bytes. False once the text has ended and nothing was added.
    bool refill(std::size_t blocks, int threads);

    // Where a byte of the window lies in the text.
    std::uint64_t offsetOf(const char* p) const { return dataOffset + static_cast<std::uint64_t>(p - data); }

    // For messages, worked out only then by reading the text again from its
    // start: the line of the token that starts at `offset`, and the line of
    // the last token of the whole text (1 without tokens).
    int lineAt(std::uint64_t offset) const;
    int lineOfLastToken() const;

private:
    void keepUnused(std::size_t room);
    std::size_t readBlocks(std::size_t blocks, int threads);
    void findCompleteEnd(std::size_t fresh, bool atEnd);
    template <class Feed>
    void readFromStart(std::uint64_t upTo, Feed feed) const;

    std::string_view whole; // the text, when it is in memory
    const InputFile* file = nullptr; // else the file read
    std::size_t blockSize = 0;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    const char* data = nullptr; // the window's bytes start here...
    std::uint64_t dataOffset = 0; // ...at this offset of the text
    std::size_t position = 0; // first unused byte
    std::size_t complete = 0; // end of the complete tokens
    std::size_t filled = 0; // end of the bytes read
    std::uint64_t fileRead = 0; // bytes of the file read so far
    std::uint64_t numberBytesUpTo = 0; // a lone token holds number bytes only up to here
    bool ended = false;
    bool startChecked = false; // the byte-order mark looked for
};

} // namespace eqnet

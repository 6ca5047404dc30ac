#include "input/TextWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "input/NumberScan.h"

namespace eqnet {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Lines and token starts of a text fed to it piece by piece. A line ends
// with a line feed, or with a carriage return that no line feed follows.
class LineCount {
public:
    void feed(const char* bytes, std::size_t size)
    {
        for (std::size_t k = 0; k < size; ++k) {
            const char c = bytes[k];
            if (pendingReturn && c != '\n') {
                ++line;
            }
            pendingReturn = c == '\r';
            line += c == '\n' ? 1 : 0;
            const bool space = isTokenSpace(c);
            if (!space && !inToken) {
                lastTokenLine = line;
            }
            inToken = !space;
        }
    }

    // The line a token starting right after the bytes fed lies on.
    int lineOfNextToken() const { return line + (pendingReturn ? 1 : 0); }
    int lineOfLastToken() const { return lastTokenLine; }

private:
    int line = 1;
    int lastTokenLine = 1;
    bool inToken = false;
    bool pendingReturn = false;
};

} // namespace

TextWindow::TextWindow(std::string_view text)
    : whole(text), data(text.data()), complete(text.size()), filled(text.size()), ended(true)
{
    if (text.starts_with(byteOrderMark)) {
        position = byteOrderMark.size();
    }
}

TextWindow::TextWindow(const InputFile& fileArg, std::size_t blockSizeArg) : file(&fileArg), blockSize(blockSizeArg) { }

bool TextWindow::refill(std::size_t blocks, int threads)
{
    if (ended) {
        return false;
    }
    blocks = std::max<std::size_t>(blocks, 1);
    // The bytes carried over are a cut token (no white space) when the
    // reader used the window up to its end.
    const bool carriedCutToken = position >= complete;
    keepUnused(blocks * blockSize);
    const std::size_t kept = carriedCutToken ? filled : position;
    const std::size_t got = readBlocks(blocks, threads);
    filled += got;
    fileRead += got;
    ended = got < blocks * blockSize;
    if (!startChecked && (dataOffset != 0 || position != 0)) {
        startChecked = true; // bytes were used, so white space came before a mark could
    } else if (!startChecked && (filled >= byteOrderMark.size() || ended)) {
        startChecked = true;
        position = std::string_view(data, filled).starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    }
    findCompleteEnd(std::max(kept, position), ended);
    return got > 0 || complete > position;
}

// Moves the unused bytes to the front of the buffer, with `room` bytes
// after them; the buffer grows by at least half when it must grow, so that
// a long token carried from block to block is copied a few times only.
void TextWindow::keepUnused(std::size_t room)
{
    const std::size_t unused = filled - position;
    const std::size_t needed = unused + room;
    if (needed > capacity) {
        // Room for a carried token of a block's size at first, so that the
        // buffer of an ordinary file never grows.
        const std::size_t grown = std::max(capacity == 0 ? needed + blockSize : needed, capacity + capacity / 2);
        auto larger = std::make_unique_for_overwrite<char[]>(grown);
        adviseHugePages(larger.get(), grown);
        if (unused > 0) {
            std::memcpy(larger.get(), data + position, unused);
        }
        buffer = std::move(larger);
        capacity = grown;
    } else if (unused > 0 && data + position != buffer.get()) {
        std::memmove(buffer.get(), data + position, unused);
    }
    dataOffset += position;
    data = buffer.get();
    position = 0;
    complete = 0;
    filled = unused;
}

// Reads up to `blocks` blocks after the bytes kept, each block on a thread
// of its own when there are several; the bytes up to the first block the
// file did not fill count.
std::size_t TextWindow::readBlocks(std::size_t blocks, int threads)
{
    char* const into = buffer.get() + filled;
    if (threads <= 1 || blocks == 1) {
        return file->readAt(fileRead, into, blocks * blockSize);
    }
    std::vector<std::size_t> got(blocks, 0);
    parallelFor(blocks, 1, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            got[k] = file->readAt(fileRead + k * blockSize, into + k * blockSize, blockSize);
        }
    });
    std::size_t total = 0;
    for (const std::size_t bytes : got) {
        total += bytes;
        if (bytes < blockSize) {
            break;
        }
    }
    return total;
}

// Sets `complete` after the last white space read, so that no token is cut;
// at the end of the text, or for a token that cannot be a number however
// long it goes on, after all bytes read. The bytes before `fresh` were kept
// from before and hold no white space.
void TextWindow::findCompleteEnd(std::size_t fresh, bool atEnd)
{
    if (atEnd) {
        complete = filled;
        return;
    }
    std::size_t k = filled;
    while (k > fresh && !isTokenSpace(data[k - 1])) {
        --k;
    }
    if (k > fresh) {
        complete = k;
        return;
    }
    complete = position;
    // One token so far: look at its bytes once each, as they arrive.
    const std::uint64_t tokenStart = dataOffset + position;
    const std::size_t from
        = numberBytesUpTo > tokenStart ? static_cast<std::size_t>(numberBytesUpTo - dataOffset) : position;
    const char* const other = std::find_if(data + from, data + filled, [](char c) { return !isNumberByte(c); });
    numberBytesUpTo = offsetOf(other);
    if (other != data + filled && filled - position > longestTokenRead) {
        complete = filled;
    }
}

template <class Feed>
void TextWindow::readFromStart(std::uint64_t upTo, Feed feed) const
{
    if (file == nullptr) {
        feed(whole.data(), static_cast<std::size_t>(std::min<std::uint64_t>(upTo, whole.size())));
        return;
    }
    std::vector<char> block(blockSize);
    for (std::uint64_t offset = 0; offset < upTo;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, upTo - offset));
        const std::size_t got = file->readAt(offset, block.data(), wanted);
        feed(block.data(), got);
        if (got < wanted) {
            return;
        }
        offset += got;
    }
}

int TextWindow::lineAt(std::uint64_t offset) const
{
    LineCount count;
    readFromStart(offset, [&](const char* bytes, std::size_t size) { count.feed(bytes, size); });
    return count.lineOfNextToken();
}

int TextWindow::lineOfLastToken() const
{
    LineCount count;
    readFromStart(file != nullptr ? fileRead : whole.size(),
                  [&](const char* bytes, std::size_t size) { count.feed(bytes, size); });
    return count.lineOfLastToken();
}

} // namespace eqnet

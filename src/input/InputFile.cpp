#include "input/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "base/ShownText.h"

namespace eqnet {

namespace {

constexpr std::size_t blockSize = std::size_t{1} << 20;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// Room reserved per token asked for, up to the file's size: statistics
// tokens are about a dozen bytes, so one allocation usually suffices.
constexpr std::uint64_t bytesPerTokenGuess = 16;
// A file no larger than this many bytes per token asked for (plus a block)
// is read whole without counting its tokens: its size already follows the
// rows used, and the readers stop after the rows they need.
constexpr std::uint64_t bytesPerTokenBound = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isNumberByte(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Counts the complete tokens of the text read so far, block by block.
class TokenCount {
public:
    TokenCount(std::uint64_t wantedArg, InputTokens kindArg) : wanted(wantedArg), kind(kindArg) { }

    // Scans what was appended to `text`; true once enough has been read.
    bool enough(const std::string& text, bool atEnd)
    {
        if (!startChecked) {
            if (text.size() < byteOrderMark.size() && !atEnd) {
                return false;
            }
            scanned = std::string_view(text).starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
            startChecked = true;
        }
        for (; scanned < text.size() && complete < wanted; ++scanned) {
            const char c = text[scanned];
            if (isSpace(c)) {
                complete += inToken ? 1 : 0;
                inToken = false;
                continue;
            }
            tokenLength = inToken ? tokenLength + 1 : 1;
            tokenHasOtherBytes = (inToken && tokenHasOtherBytes) || !isNumberByte(c);
            inToken = true;
            if (kind == InputTokens::numbers && tokenLength > longestTokenRead && tokenHasOtherBytes) {
                return true; // not a number, however long it goes on
            }
        }
        return complete >= wanted;
    }

private:
    std::uint64_t wanted;
    InputTokens kind;
    std::uint64_t complete = 0;
    std::size_t scanned = 0;
    std::size_t tokenLength = 0;
    bool inToken = false;
    bool tokenHasOtherBytes = false;
    bool startChecked = false;
};

std::string kindOf(mode_t mode)
{
    return S_ISFIFO(mode) ? "a FIFO (named pipe)"
        : S_ISCHR(mode)   ? "a character device"
        : S_ISBLK(mode)   ? "a block device"
        : S_ISSOCK(mode)  ? "a socket"
                          : "not a regular file";
}

[[noreturn]] void notRegular(const std::filesystem::path& path, mode_t mode)
{
    struct stat link { };
    const bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    throw FileError(shownName(path.filename()) + ": this is " + (linked ? "a symbolic link to " : "") + kindOf(mode)
                    + "; expected a regular file of text");
}

// Reads from the descriptor until enough tokens are complete or the file ends.
std::string readBlocks(int descriptor, std::uint64_t fileSize, std::uint64_t tokens, InputTokens kind, int& readError)
{
    std::string text;
    TokenCount count(tokens, kind);
    if (count.enough(text, tokens == 0)) {
        return text;
    }
    const bool readWhole = fileSize <= tokens * bytesPerTokenBound + blockSize;
    text.reserve(static_cast<std::size_t>(std::min(fileSize, tokens * bytesPerTokenGuess + blockSize)));
    for (;;) {
        // No larger than what is left of the file (and a little more, to see
        // its end): a small file costs no block of untouched memory.
        const std::size_t start = text.size();
        const std::uint64_t left = fileSize > start ? fileSize - start : 0;
        const auto size
            = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, std::max<std::uint64_t>(left + 1, 4096)));
        text.resize(start + size);
        const ssize_t got = ::read(descriptor, text.data() + start, size);
        text.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            readError = errno;
            return text;
        }
        if (got == 0 || (!readWhole && count.enough(text, false))) {
            return text;
        }
    }
}

[[noreturn]] void cannotOpen(const std::filesystem::path& path, const std::string& line, int reason)
{
    throw FileError(line, placeAndReason(path, reason));
}

// Opens a regular file for reading, or fails as readInputTokens says.
int openRegularFile(const std::filesystem::path& path, const std::string& cannotOpenLine, std::uint64_t& size)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        notRegular(path, status.st_mode);
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        cannotOpen(path, cannotOpenLine, errno);
    }
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(descriptor);
        cannotOpen(path, cannotOpenLine, reason);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor); // replaced since the check above
        notRegular(path, status.st_mode);
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return descriptor;
}

} // namespace

InputFile::InputFile(const std::filesystem::path& pathArg, const std::string& line)
    : path(pathArg), cannotOpenLine(line)
{
    descriptor = openRegularFile(pathArg, line, fileSize);
}

InputFile::~InputFile()
{
    ::close(descriptor);
}

std::size_t InputFile::readAt(std::uint64_t offset, char* into, std::size_t count) const
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            cannotOpen(path, cannotOpenLine, errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string readInputTokens(const std::filesystem::path& path, const std::string& cannotOpenLine, std::uint64_t tokens,
                            InputTokens kind)
{
    std::uint64_t size = 0;
    const int descriptor = openRegularFile(path, cannotOpenLine, size);
    int readError = 0;
    std::string text;
    try {
        text = readBlocks(descriptor, size, tokens, kind, readError);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    ::close(descriptor);
    if (readError != 0) {
        cannotOpen(path, cannotOpenLine, readError);
    }
    return text;
}

} // namespace eqnet

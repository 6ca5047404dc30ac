/*
 * Turns a regular file into records by sliding one block of memory over it. The constructor opens
 * the file, checks it and fills the start of the block; next() then asks splitLine() for a
 * complete line and calls refill() whenever the block ends too early. A line counts as passed only
 * once splitLine() has moved position beyond it, so an unfinished line is scanned again from its
 * start after each refill. The fields are views into the block and hold until the next call of
 * next(). The number readers and the checks work on those fields and share the fail functions,
 * which add the file name and line.
 */
#include "format/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "base/ShownText.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Network files are mostly blanks that pad fixed-width fields.
bool eightBlanks(const char* p)
{
    // The copy allows a read at any alignment, and the byte order does not matter as all eight
    // bytes are equal. The caller makes sure that eight bytes can be read.
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word == 0x2020202020202020u;
}

[[noreturn]] void notRegular(const std::string& name, const std::filesystem::path& path)
{
    const std::string kind = nonRegularKind(path);
    throw FileError(name + ": this is " + (kind.empty() ? "not a regular file" : kind)
                    + "; expected a regular file of text");
}

[[noreturn]] void cannotRead(const std::string& name, int reason)
{
    throw FileError(name + ": cannot be read (" + std::strerror(reason) + ")");
}

} // namespace

RecordFile::RecordFile(const std::filesystem::path& path, std::size_t blockSize) : fileName(shownName(path))
{
    // Looked at before it is opened, so that a FIFO cannot make the open wait.
    struct stat status { };
    // A failed stat is not reported here: the open below meets the trouble itself and gives its
    // errno.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        notRegular(fileName, path);
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the path's place since the stat.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        cannotRead(fileName, errno);
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Kept before close, which may overwrite errno.
        const int reason = errno;
        const bool regular = S_ISREG(status.st_mode);
        ::close(descriptor);
        if (regular) {
            cannotRead(fileName, reason);
        }
        notRegular(fileName, path); // replaced since it was looked at
    }
    // This size bounds all later reading, so bytes appended afterwards are not seen. The block is
    // at least 2 bytes long, also for an empty file: with no room in the block, refill() would
    // take it for the end of the file.
    fileSize = static_cast<std::uint64_t>(status.st_size);
    // A small file takes a block of its own size.
    block.resize(
        static_cast<std::size_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(blockSize, fileSize + 1), 2)));
    // One read may bring fewer than three bytes, hence the loop. The destructor does not run when
    // a constructor throws, so the descriptor is closed by hand.
    try {
        while (blockEnd < byteOrderMark.size() && !endOfFile) {
            refill();
        }
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    if (std::string_view(block.data(), blockEnd).substr(0, byteOrderMark.size()) == byteOrderMark) {
        position = byteOrderMark.size();
    }
}

RecordFile::~RecordFile()
{
    ::close(descriptor);
}

bool RecordFile::next(std::size_t maxFields)
{
    recordFields = maxFields;
    // With maxFields 3 the line may take 4 * 8192 = 32768 bytes.
    lineLimit = (maxFields + 1) * lineBytesPerField;
    for (;;) {
        if (position >= blockEnd) {
            if (endOfFile) {
                fields.clear();
                passed.store(consumed(), std::memory_order_relaxed);
                return false;
            }
            refill();
            continue;
        }
        if (!splitLine()) {
            // Tested before reading more, as refill() doubles the block for a long line: this
            // bounds the memory. The line is not counted yet, hence lineNumber + 1.
            if (blockEnd - position > lineLimit) {
                failLineLength(lineNumber + 1);
            }
            refill();
            continue;
        }
        // Blank lines count too, so that errors name the line an editor shows.
        ++lineNumber;
        if (lineNumber % linesBetweenCounts == 0) {
            passed.store(consumed(), std::memory_order_relaxed);
        }
        if (!fields.empty()) {
            return true;
        }
    }
}

bool RecordFile::splitLine()
{
    fields.clear();
    const char* const data = block.data();
    std::size_t p = position;
    // Carried over from the lines before, and stored back only when the line is complete; a second
    // scan of the same line would otherwise count its blanks twice.
    std::size_t spaceRun = spaceBefore;
    for (;;) {
        const std::size_t gapStart = p;
        while (p + 8 <= blockEnd && eightBlanks(data + p)) {
            p += 8;
        }
        while (p < blockEnd && isBlank(data[p])) {
            ++p;
        }
        spaceRun += p - gapStart;
        if (spaceRun > longestSpaceRun) [[unlikely]] {
            failSpaceRun(lineNumber + 1);
        }
        if (p >= blockEnd || isLineEnd(data[p])) {
            break;
        }
        const std::size_t start = p;
        while (p < blockEnd && !isBlank(data[p]) && !isLineEnd(data[p])) {
            ++p;
        }
        if (p - start > longestField) [[unlikely]] {
            failLongField(lineNumber + 1, fields.size() + 1);
        }
        fields.emplace_back(data + start, p - start);
        spaceRun = 0;
    }
    std::size_t end = p;
    // The block ends here, so the last field may be cut off. Unless the file ends too, the fields
    // found are dropped and the line is scanned anew.
    if (p >= blockEnd) {
        if (!endOfFile) {
            return false;
        }
    } else if (data[p] == '\r') {
        if (p + 1 >= blockEnd && !endOfFile) {
            return false; // CR or CRLF: the next block tells
        }
        end += (p + 1 < blockEnd && data[p + 1] == '\n') ? 2 : 1;
    } else {
        ++end;
    }
    // Line ends are white space as well: after "7", two blanks and CRLF the run is 4, and three
    // blanks leading the next line make it 7.
    spaceRun += end - p;
    if (spaceRun > longestSpaceRun) [[unlikely]] {
        failSpaceRun(lineNumber + 1);
    }
    if (end - position > lineLimit) [[unlikely]] {
        failLineLength(lineNumber + 1);
    }
    spaceBefore = spaceRun;
    position = end;
    return true;
}

void RecordFile::refill()
{
    // Only the bytes from position on are kept; memmove, because the two ranges may overlap.
    const std::size_t kept = blockEnd - position;
    std::memmove(block.data(), block.data() + position, kept);
    position = 0;
    blockEnd = kept;
    // Of a 1024-byte block, 600 kept bytes make it 2048, while 500 leave it as it is. There is
    // always free space after this, so room is 0 only when the whole file has been read.
    if (2 * blockEnd > block.size()) {
        block.resize(2 * block.size()); // a line longer than half a block
    }
    // Never past the size the file had when it was opened.
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(block.size() - blockEnd, fileSize - fileOffset));
    ssize_t got = 0;
    do {
        got = room == 0 ? 0 : ::read(descriptor, block.data() + blockEnd, room);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        cannotRead(fileName, errno);
    }
    blockEnd += static_cast<std::size_t>(got);
    fileOffset += static_cast<std::uint64_t>(got);
    // Only a read that brings nothing marks the end; a short read does not. A last line without a
    // line end is therefore delivered after one more refill.
    endOfFile = got == 0;
}

void RecordFile::readAt(std::uint64_t at, char* into, std::size_t bytes) const
{
    while (bytes > 0) {
        // pread leaves the descriptor's own offset alone, so this does not disturb refill().
        const ssize_t got = ::pread(descriptor, into, bytes, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A file cut short since it was opened reads as one that cannot be read.
            cannotRead(fileName, got < 0 ? errno : EIO);
        }
        into += got;
        at += static_cast<std::uint64_t>(got);
        bytes -= static_cast<std::size_t>(got);
    }
}

void RecordFile::expectRoomFor(int count, std::size_t minFields, const char* what) const
{
    const std::uint64_t left = fileSize - consumed();
    // Each field takes two bytes, but the last may lack its line end, hence the + 1: "1 2", a line
    // feed and "3 4" are 7 bytes, and (7 + 1) / (2 * 2) gives 2 records. minFields must not be 0.
    // A count of 0 or less passes.
    const std::uint64_t room = (left + 1) / (2 * minFields);
    if (count > 0 && static_cast<std::uint64_t>(count) > room) {
        fail("column 1 (" + std::string(what) + "): " + std::to_string(count) + " records do not fit in the "
             + std::to_string(left) + " bytes after the header (at most " + std::to_string(room) + " of "
             + std::to_string(minFields) + " numbers each); expected the count of the records that follow");
    }
}

int RecordFile::whole(std::size_t column, const char* meaning, std::size_t item) const
{
    // The column must lie within 1 to fieldCount(), which field() does not check; expectFields()
    // is one way to make sure first.
    int value = 0;
    const ParseStatus status = parseWholeNumber(field(column), value);
    if (status != ParseStatus::ok) {
        failField(column, meaning, item,
                  status == ParseStatus::outOfRange ? "a whole number within the 32-bit range" : "a whole number");
    }
    return value;
}

double RecordFile::real(std::size_t column, const char* meaning) const
{
    double value = 0.0;
    const ParseStatus status = parseReal(field(column), value);
    if (status != ParseStatus::ok) {
        failField(column, meaning, 0,
                  status == ParseStatus::outOfRange ? "a number within the range of a double" : "a number");
    }
    return value;
}

double RecordFile::atLeastZero(std::size_t column, const char* meaning) const
{
    const double value = real(column, meaning);
    // Written as a negation so that a NaN, which fails every comparison, would be refused too.
    if (!(value >= 0.0)) {
        failField(column, meaning, 0, "a number of at least 0");
    }
    return value;
}

double RecordFile::positive(std::size_t column, const char* meaning) const
{
    const double value = real(column, meaning);
    if (!(value > 0.0)) {
        failField(column, meaning, 0, "a positive number");
    }
    return value;
}

void RecordFile::fail(const std::string& what) const
{
    failAtLine(lineNumber, what);
}

void RecordFile::failAtLine(int line, const std::string& what) const
{
    throw RunError(fileName + ", line " + std::to_string(line) + ": " + what);
}

void RecordFile::failSpaceRun(int line) const
{
    failAtLine(line,
               "more than " + std::to_string(longestSpaceRun) + " bytes of white space in a row; expected at most "
                   + std::to_string(longestSpaceRun) + " between two numbers and after the last one");
}

void RecordFile::failLongField(int line, std::size_t column) const
{
    failAtLine(line,
               "column " + std::to_string(column) + ": a field of more than " + std::to_string(longestField)
                   + " bytes; expected a number");
}

void RecordFile::failLineLength(int line) const
{
    failAtLine(line,
               "longer than " + std::to_string(lineLimit) + " bytes, more than a record of "
                   + std::to_string(recordFields) + " numbers can take");
}

void RecordFile::failAtEnd(const std::string& expected) const
{
    throw RunError(fileName + ", after line " + std::to_string(lineNumber) + ": expected " + expected
                   + ", found the end of the file");
}

void RecordFile::expectFields(std::size_t count, const char* what) const
{
    if (fields.size() != count) {
        fail("expected " + std::to_string(count) + " numbers (" + what + "), found " + std::to_string(fields.size()));
    }
}

void RecordFile::expectId(int expected, const char* kind) const
{
    // A first field that is not a whole number fails in whole(), before the ids are compared.
    const int id = whole(1, kind);
    if (id != expected) {
        fail("expected " + std::string(kind) + " " + std::to_string(expected) + " (ids run from 1 in order), found "
             + std::to_string(id));
    }
}

void RecordFile::expectEnd(const std::string& after, std::size_t maxFields)
{
    // Blank lines may still follow, as next() skips them, but the limit on white space holds for
    // them too. On failure the line named is that of the extra record.
    if (next(maxFields)) {
        fail("expected the end of the file after " + after + ", found another record");
    }
}

void RecordFile::failField(std::size_t column, const char* meaning, std::size_t item, const char* expected) const
{
    std::string what = meaning;
    // With meaning "node" and item 3 the message says "node 3"; item 0 leaves the meaning alone.
    if (item != 0) {
        what += " " + std::to_string(item);
    }
    fail("column " + std::to_string(column) + " (" + what + "): expected " + expected + ", found "
         + quoteToken(field(column)));
}

} // namespace eqnet

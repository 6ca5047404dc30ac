#include "format/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "base/RunError.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A record takes at least this many bytes.
constexpr std::size_t minimumBytesPerRecord = 8;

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
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word == 0x2020202020202020u;
}

} // namespace

RecordFile::RecordFile(const std::filesystem::path& path, std::size_t blockSize) : fileName(path.string())
{
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw RunError(fileName + ": cannot be read (" + std::strerror(errno) + ")");
    }
    struct stat status {};
    if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        fileSize = static_cast<std::size_t>(status.st_size);
    }
    block.resize(std::max<std::size_t>(blockSize, 2));
    while (blockEnd < byteOrderMark.size() && !endOfFile) {
        refill();
    }
    if (std::string_view(block.data(), blockEnd).substr(0, byteOrderMark.size()) == byteOrderMark) {
        position = byteOrderMark.size();
    }
}

RecordFile::~RecordFile()
{
    std::fclose(file);
}

bool RecordFile::next()
{
    for (;;) {
        if (position >= blockEnd) {
            if (endOfFile) {
                fields.clear();
                return false;
            }
            refill();
            continue;
        }
        if (!splitLine()) {
            refill();
            continue;
        }
        ++lineNumber;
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
    for (;;) {
        while (p + 8 <= blockEnd && eightBlanks(data + p)) {
            p += 8;
        }
        while (p < blockEnd && isBlank(data[p])) {
            ++p;
        }
        if (p >= blockEnd || isLineEnd(data[p])) {
            break;
        }
        const std::size_t start = p;
        while (p < blockEnd && !isBlank(data[p]) && !isLineEnd(data[p])) {
            ++p;
        }
        fields.emplace_back(data + start, p - start);
    }
    if (p >= blockEnd) {
        if (!endOfFile) {
            return false;
        }
        position = p; // the last line of a file may lack its line end
        return true;
    }
    if (data[p] == '\r') {
        if (p + 1 >= blockEnd && !endOfFile) {
            return false; // CR or CRLF: the next block tells
        }
        p += (p + 1 < blockEnd && data[p + 1] == '\n') ? 2 : 1;
    } else {
        ++p;
    }
    position = p;
    return true;
}

void RecordFile::refill()
{
    const std::size_t kept = blockEnd - position;
    std::memmove(block.data(), block.data() + position, kept);
    position = 0;
    blockEnd = kept;
    if (2 * blockEnd > block.size()) {
        block.resize(2 * block.size()); // a line longer than half a block
    }
    const std::size_t got = std::fread(block.data() + blockEnd, 1, block.size() - blockEnd, file);
    blockEnd += got;
    if (got == 0) {
        if (std::ferror(file) != 0) {
            throw RunError(fileName + ": cannot be read (" + std::strerror(errno) + ")");
        }
        endOfFile = true;
    }
}

std::size_t RecordFile::recordsToReserve(int count) const
{
    return std::min(static_cast<std::size_t>(std::max(count, 0)), fileSize / minimumBytesPerRecord + 1);
}

int RecordFile::whole(std::size_t column, const char* meaning, std::size_t item) const
{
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

void RecordFile::fail(const std::string& what) const
{
    throw RunError(fileName + ", line " + std::to_string(lineNumber) + ": " + what);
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
    const int id = whole(1, kind);
    if (id != expected) {
        fail("expected " + std::string(kind) + " " + std::to_string(expected) + " (ids run from 1 in order), found "
             + std::to_string(id));
    }
}

void RecordFile::expectEnd(const std::string& after)
{
    if (next()) {
        fail("expected the end of the file after " + after + ", found another record");
    }
}

void RecordFile::failField(std::size_t column, const char* meaning, std::size_t item, const char* expected) const
{
    std::string what = meaning;
    if (item != 0) {
        what += " " + std::to_string(item);
    }
    fail("column " + std::to_string(column) + " (" + what + "): expected " + expected + ", found "
         + quoteToken(field(column)));
}

} // namespace eqnet

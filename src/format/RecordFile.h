#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace eqnet {

// The records of a text file, read block by block: each line that holds
// anything but blanks and tabs, split into fields at blanks and tabs. Lines
// end with LF, CRLF or a lone CR; a UTF-8 byte-order mark at the start is
// skipped. Errors are RunErrors of one line that names the file and line.
//
// Only a regular file is read (also behind a symbolic link), and only as
// far as its size when it was opened: a FIFO, socket, device or folder is
// refused without being read. What one record may take is bounded, so the
// memory and the reading follow the records asked for, not the file:
//   - a field of more than longestField bytes,
//   - more than longestSpaceRun bytes of white space in a row (blanks,
//     tabs, line ends and blank lines, also after the last record), and
//   - a line longer than lineBytesPerField bytes for each field its record
//     may have (and one more)
// are errors at the line where they start to exceed the bound.
class RecordFile {
public:
    static constexpr std::size_t defaultBlockSize = std::size_t{1} << 22;
    // No number of a network file needs more: the exact decimal of any
    // double has fewer than 800 significant digits.
    static constexpr std::size_t longestField = 4096;
    static constexpr std::size_t longestSpaceRun = 4096;
    static constexpr std::size_t lineBytesPerField = longestField + longestSpaceRun;

    // Opens the file; a FileError if it cannot be read or is not a regular
    // file. Blocks grow beyond `blockSize` only for a line longer than half
    // a block.
    explicit RecordFile(const std::filesystem::path& path, std::size_t blockSize = defaultBlockSize);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Moves to the next record, which may have up to `maxFields` fields (a
    // longer line is an error, see above); false at the end of the file.
    bool next(std::size_t maxFields);

    std::size_t fieldCount() const { return fields.size(); }
    // The field in a 1-based column of the current record.
    std::string_view field(std::size_t column) const { return fields[column - 1]; }
    // The line of the current record (after the end: of the last line).
    int line() const { return lineNumber; }
    // Fails unless the rest of the file can hold `count` records of at least
    // `minFields` fields each (each field takes a byte and the separator or
    // line end after it); `what` names the count in column 1 of the current
    // record. So a count in a header can be trusted for allocations.
    void expectRoomFor(int count, std::size_t minFields, const char* what) const;

    // The number in a 1-based column of the current record; `meaning` names
    // the field in an error, followed by `item` when that is not 0 (the
    // place of the field in a list, from 1).
    int whole(std::size_t column, const char* meaning, std::size_t item = 0) const;
    double real(std::size_t column, const char* meaning) const;
    // The same, for a value that must be at least 0, or above 0.
    double atLeastZero(std::size_t column, const char* meaning) const;
    double positive(std::size_t column, const char* meaning) const;

    // A RunError "FILE, line L: what" at the current record.
    [[noreturn]] void fail(const std::string& what) const;
    // A RunError at the end of the file, where `expected` was not found.
    [[noreturn]] void failAtEnd(const std::string& expected) const;
    // Fails unless the current record has exactly `count` fields.
    void expectFields(std::size_t count, const char* what) const;
    // Fails unless the first field is the id `expected` (of a `kind`).
    void expectId(int expected, const char* kind) const;
    // Fails if another record (of up to `maxFields` fields, as next())
    // follows; `after` says what came before.
    void expectEnd(const std::string& after, std::size_t maxFields);

    // The file's name as error lines show it.
    const std::string& name() const { return fileName; }
    // Bytes of the file the records can lie in.
    std::uint64_t size() const { return fileSize; }
    // The bytes passed by next() so far, as of its last multiple of
    // linesBetweenCounts lines and its end: for another thread to show the
    // progress of a long read.
    std::uint64_t bytesPassed() const { return passed.load(std::memory_order_relaxed); }
    static constexpr int linesBetweenCounts = 1024;

    // The byte offset just past the current record's line (before the first
    // record: past the byte-order mark), and the white space since its last
    // field there: where a reader of the rest in pieces takes over.
    std::uint64_t offset() const { return consumed(); }
    std::size_t spaceSinceField() const { return spaceBefore; }
    // Reads the bytes [at, at + bytes) of the file, which must lie within
    // size(), into `into`; a FileError if the system fails. May be called
    // from several threads at once.
    void readAt(std::uint64_t at, char* into, std::size_t bytes) const;

private:
    // Splits the line at `position` into fields; false if it runs past the
    // end of the block before the end of the file.
    bool splitLine();
    // Keeps the unfinished line, moves it to the front and reads more.
    void refill();
    std::uint64_t consumed() const { return fileOffset - (blockEnd - position); }
    [[noreturn]] void failAtLine(int line, const std::string& what) const;
    [[noreturn]] void failSpaceRun(int line) const;
    [[noreturn]] void failLineLength(int line) const;
    [[noreturn]] void failLongField(int line, std::size_t column) const;
    [[noreturn]] void failField(std::size_t column, const char* meaning, std::size_t item, const char* expected) const;

    std::string fileName;
    int descriptor = -1;
    std::uint64_t fileSize = 0;
    std::uint64_t fileOffset = 0; // bytes read from the file
    std::string block;
    std::size_t blockEnd = 0; // bytes of `block` that hold file content
    std::size_t position = 0;
    bool endOfFile = false;
    int lineNumber = 0;
    std::size_t recordFields = 0; // fields the record being looked for may have
    std::size_t lineLimit = 0; // bytes its line may take
    std::size_t spaceBefore = 0; // white space since the last field, before `position`
    std::vector<std::string_view> fields;
    std::atomic<std::uint64_t> passed{0};
};

} // namespace eqnet

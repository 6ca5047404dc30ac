#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace eqnet {

// The records of a text file, read block by block: each line that holds
// anything but blanks and tabs, split into fields at blanks and tabs. Lines
// end with LF, CRLF or a lone CR; a UTF-8 byte-order mark at the start is
// skipped. Errors are RunErrors of one line that names the file and line.
class RecordFile {
public:
    static constexpr std::size_t defaultBlockSize = std::size_t{1} << 22;

    // Opens the file; a RunError if it cannot be read. Blocks grow beyond
    // `blockSize` only for a line longer than half a block.
    explicit RecordFile(const std::filesystem::path& path, std::size_t blockSize = defaultBlockSize);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Moves to the next record; false at the end of the file.
    bool next();

    std::size_t fieldCount() const { return fields.size(); }
    // The field in a 1-based column of the current record.
    std::string_view field(std::size_t column) const { return fields[column - 1]; }
    // The line of the current record (after the end: of the last line).
    int line() const { return lineNumber; }
    // No more records than this can fit in the file, so a count in a header
    // reserves no more than that.
    std::size_t recordsToReserve(int count) const;

    // The number in a 1-based column of the current record; `meaning` names
    // the field in an error, followed by `item` when that is not 0 (the
    // place of the field in a list, from 1).
    int whole(std::size_t column, const char* meaning, std::size_t item = 0) const;
    double real(std::size_t column, const char* meaning) const;

    // A RunError "FILE, line L: what" at the current record.
    [[noreturn]] void fail(const std::string& what) const;
    // A RunError at the end of the file, where `expected` was not found.
    [[noreturn]] void failAtEnd(const std::string& expected) const;
    // Fails unless the current record has exactly `count` fields.
    void expectFields(std::size_t count, const char* what) const;
    // Fails unless the first field is the id `expected` (of a `kind`).
    void expectId(int expected, const char* kind) const;
    // Fails if another record follows; `after` says what came before.
    void expectEnd(const std::string& after);

    const std::string& name() const { return fileName; }

private:
    // Splits the line at `position` into fields; false if it runs past the
    // end of the block before the end of the file.
    bool splitLine();
    // Keeps the unfinished line, moves it to the front and reads more.
    void refill();
    [[noreturn]] void failField(std::size_t column, const char* meaning, std::size_t item, const char* expected) const;

    std::string fileName;
    std::FILE* file = nullptr;
    std::size_t fileSize = 0;
    std::string block;
    std::size_t blockEnd = 0; // bytes of `block` that hold file content
    std::size_t position = 0;
    bool endOfFile = false;
    int lineNumber = 0;
    std::vector<std::string_view> fields;
};

} // namespace eqnet

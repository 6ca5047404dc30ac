#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace eqnet {

// What the tokens of an input file may hold, for how far it is read.
enum class InputTokens {
    words, // any bytes (labels of "default.dat")
    numbers, // numbers only (statistics rows)
};

// Reads the start of an input file: whole blocks until the first `tokens`
// tokens (runs of bytes other than the six ASCII white-space characters,
// after an optional leading UTF-8 byte-order mark, as TokenReader splits
// them) are complete, or to its end. So the memory a run needs follows the
// rows it uses, not the size of the file; what lies behind the last token
// read is never looked at. Of a file of numbers, a token that has grown past
// 1 MiB and holds a byte no number has ends the reading there: the reader
// fails on it as it would on the whole token.
//
// Only a regular file (also behind a symbolic link) is read:
//   - a file that cannot be opened or read, or a folder, is a FileError
//     with the run's fixed line for this file (`cannotOpenLine`) and, for
//     standard error, the file's name, folder and the system's reason;
//   - a FIFO, socket or device is a FileError "NAME: this is KIND; expected
//     a regular file of text", without opening it (a FIFO would wait for a
//     writer, a device like /dev/zero never ends).
std::string readInputTokens(const std::filesystem::path& path, const std::string& cannotOpenLine, std::uint64_t tokens,
                            InputTokens kind);

// An input file opened as readInputTokens opens it (the same checks and the
// same errors), read in pieces at any place: for readers that go through a
// file block by block and keep only what they have not used yet.
class InputFile {
public:
    InputFile(const std::filesystem::path& path, const std::string& cannotOpenLine);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Size of the file when it was opened.
    std::uint64_t size() const { return fileSize; }
    // Reads up to `count` bytes from `offset` on; fewer only at the end of
    // the file. A failed read is a FileError with the file's fixed line.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t count) const;

private:
    std::filesystem::path path;
    std::string cannotOpenLine;
    int descriptor = -1;
    std::uint64_t fileSize = 0;
};

// Longest token of a file of numbers that is read whole whatever it holds.
inline constexpr std::size_t longestTokenRead = std::size_t{1} << 20;

} // namespace eqnet

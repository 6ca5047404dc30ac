#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "format/FileSink.h"

namespace eqnet {

// Output files that replace their targets all together or not at all. Each
// file is written to a hidden temporary file in the target's folder through
// a large buffer; commit() renames the temporaries over the targets once
// every one of them is complete, and puts the previous files back if one of
// the renames fails. Temporaries not committed are removed.
class AtomicFileSet final : public FileSink {
public:
    AtomicFileSet() = default;
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;
    ~AtomicFileSet() override;

    // Starts the next file; false if its temporary cannot be created.
    bool open(const std::filesystem::path& target) override;
    // The buffer of the file opened last: append to it, then call written().
    std::string& text() override { return buffer; }
    // Hands the buffer to the file once it is large; false if a write failed.
    bool written() override { return buffer.size() < bufferSize || flushBuffer(); }
    // Writes out what is buffered and closes the file opened last.
    bool close() override;
    // Renames every closed file over its target.
    bool commit();

    // Why the last failing call failed.
    const std::string& lastError() const override { return error; }

    static constexpr std::size_t bufferSize = std::size_t{1} << 20;

private:
    struct Pending {
        std::filesystem::path temporary;
        std::filesystem::path target;
    };
    bool flushBuffer();
    // The hidden name a previous target is kept under during commit().
    static std::string keptName(const Pending& file);
    bool fail(const std::string& what);

    std::vector<Pending> files;
    int descriptor = -1;
    std::string buffer;
    std::string error;
    bool committed = false;
};

} // namespace eqnet

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/WriteBack.h"
#include "format/FileSink.h"

namespace eqnet {

struct Replacement;

// Output files that replace their targets all together or not at all. Each
// file is written to a hidden temporary file in the target's folder through
// a large buffer, its write-back to the disk started as it grows (see
// WriteBack.h). A closed file stays open until commit(), which syncs every
// file to the disk (so the disk goes on writing one file while the next is
// made) and then renames the temporaries over the targets:
//   - first each previous target gets a second hidden name (".old"), so a
//     rename failing half way can put the previous files back;
//   - then a journal of the replacement goes into the folder of the first
//     file (see ReplacementJournal.h), so that the next run there finishes
//     a replacement that a kill, a crash or a power loss cut short;
//   - a signal that comes meanwhile waits until the renames are done.
// Temporaries not committed are removed, also when a signal ends the run.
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
    // Large blocks go to the file as they are, after what is buffered.
    bool write(std::string_view block) override;
    // Writes out what is buffered of the file opened last and starts its
    // write-back; the file is synced by commit().
    bool close() override;
    // Syncs every closed file to the disk, then renames each over its target.
    bool commit();

    // Why the last failing call failed.
    const std::string& lastError() const override { return error; }
    // Where it failed and why, "NAME in FOLDER: REASON", for standard error.
    const std::string& failurePlace() const { return place; }

    static constexpr std::size_t bufferSize = std::size_t{1} << 20;

private:
    struct Pending {
        std::filesystem::path temporary;
        std::filesystem::path target;
        int cleanupHandle = -1;
        int descriptor = -1; // open from its close() until it is synced
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    bool flushBuffer();
    // Syncs and closes every closed file; false at the first that fails.
    bool syncClosedFiles();
    bool writeOut(const char* data, std::size_t size);
    bool replaceTargets();
    // Gives each previous target its kept name; false (nothing kept) if one cannot be kept.
    bool keepPreviousFiles(std::vector<Replacement>& entries);
    // Puts back the first `replaced` targets and drops the kept names.
    bool restorePreviousFiles(const std::vector<Replacement>& entries, std::size_t replaced);
    std::filesystem::path journalFolder() const;
    // Records a failure at `path` for the reason in errno; returns false.
    bool fail(const std::string& what, const std::filesystem::path& path);

    std::vector<Pending> files;
    int descriptor = -1;
    WriteBack writeBack{-1};
    std::string buffer;
    std::string error;
    std::string place;
    bool committed = false;
};

} // namespace eqnet

#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "format/FileSink.h"
#include "storage/Folder.h"
#include "storage/WriteBack.h"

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
//   - then a journal of the replacement goes into each folder of the set
//     (see ReplacementJournal.h), so that the next run that claims the set
//     finishes a replacement that a kill, a crash or a power loss cut short;
//   - a signal that comes meanwhile waits until the renames are done.
// Every file is made, renamed and removed through a descriptor of its
// folder, opened once. Temporaries not committed are removed, also when a
// signal ends the run. Claiming the set first (locks, repair) is the job of
// WriteTransaction, which writes through this.
class AtomicFileSet final : public FileSink {
public:
    AtomicFileSet() = default;
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;
    ~AtomicFileSet() override;

    // Targets in the folder `path` (as open() is given them) are made
    // through `folder`, and the set's journal there is named after
    // `firstName` (by default after the first file opened there).
    void useFolder(const std::filesystem::path& path, std::shared_ptr<const Folder> folder,
                   const std::string& firstName);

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
    // Several files at once (see FileSink.h): each its own descriptor and
    // write-back, no buffer (the blocks are large); a failure of any is
    // recorded once, the first.
    bool writesTogether() const override { return true; }
    std::size_t openTogether(std::span<const std::filesystem::path> targets) override;
    bool writeTo(std::size_t file, std::string_view block) override;
    bool closeTogether() override;
    // Syncs every closed file to the disk, then renames each over its target.
    bool commit();

    // Why the last failing call failed.
    const std::string& lastError() const override { return error; }
    // Where it failed and why, "NAME in FOLDER: REASON", for standard error.
    const std::string& failurePlace() const { return place; }

    static constexpr std::size_t bufferSize = std::size_t{1} << 20;

private:
    struct Part {
        std::shared_ptr<const Folder> folder;
        std::string firstName;
    };
    struct Pending {
        std::size_t part = 0;
        std::string name;
        std::string temporary;
        int cleanupHandle = -1;
        int descriptor = -1; // open from its close() until it is synced
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    // The part of the target's folder, opened on first use; nothing if it cannot be opened.
    const Part* partFor(const std::filesystem::path& target, std::size_t& index);
    bool flushBuffer();
    // Syncs and closes every closed file; false at the first that fails.
    bool syncClosedFiles();
    bool writeOut(const char* data, std::size_t size);
    bool replaceTargets();
    // Gives each previous target its kept name; false (nothing kept) if one cannot be kept.
    bool keepPreviousFiles(std::vector<Replacement>& entries);
    bool writeJournals(const std::vector<Replacement>& entries);
    void removeJournals(std::size_t count);
    // Removes the previous targets under their kept names once all are replaced.
    void removeKeptNames(const std::vector<Replacement>& entries) const;
    // Puts back the first `replaced` targets and drops the kept names.
    bool restorePreviousFiles(const std::vector<Replacement>& entries, std::size_t replaced);
    int folderOf(const Pending& file) const { return parts[file.part].folder->descriptor(); }
    std::filesystem::path pathOf(const Pending& file) const { return parts[file.part].folder->path() / file.name; }
    // Records a failure at `path` for the reason in errno; returns false.
    bool fail(const std::string& what, const std::filesystem::path& path);

    std::vector<Part> parts;
    std::map<std::string, std::size_t> partOfPath;
    std::vector<Pending> files;
    int descriptor = -1;
    WriteBack writeBack{-1};
    std::string buffer;
    // The files written together: from files[firstTogether] on, each its write-back.
    std::size_t firstTogether = 0;
    std::vector<WriteBack> together;
    std::mutex failureMutex;
    bool failedTogether = false;
    std::string error;
    std::string place;
    bool committed = false;
};

} // namespace eqnet

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "format/FileSink.h"
#include "storage/AtomicFileSet.h"
#include "storage/Folder.h"
#include "storage/SetLock.h"

namespace eqnet {

// How every writer of eqnet replaces a set of files: claim the set, write
// its files through the FileSink, commit.
//
// The claim, in each folder the set has files in: the set's exclusive lock
// (named after its first file there, see SetLock.h), then the replacement
// an interrupted run of the set left half done is finished (see
// ReplacementJournal.h) and that set's stale temporaries are removed. A
// target that is not a regular file, a folder that cannot be opened or in
// which no file can be made, a lock held by another run: a RunError before
// anything is written. The locks are held until the transaction ends. A
// target in a folder that does not exist fails when it is opened, as the
// writer reports a file that cannot be made.
class WriteTransaction final : public FileSink {
public:
    explicit WriteTransaction(const std::vector<std::filesystem::path>& targets);
    ~WriteTransaction() override;

    // Only the targets named at the claim may be opened.
    bool open(const std::filesystem::path& target) override;
    std::string& text() override { return files.text(); }
    bool written() override { return files.written(); }
    bool write(std::string_view block) override { return files.write(block); }
    bool close() override { return files.close(); }
    bool writesTogether() const override { return true; }
    // Only targets named at the claim, as open().
    std::size_t openTogether(std::span<const std::filesystem::path> paths) override;
    bool writeTo(std::size_t file, std::string_view block) override { return files.writeTo(file, block); }
    bool closeTogether() override { return files.closeTogether(); }
    // Syncs every file, then replaces the targets all together (see AtomicFileSet.h).
    bool commit() { return files.commit(); }
    const std::string& lastError() const override { return error.empty() ? files.lastError() : error; }
    const std::string& failurePlace() const { return place.empty() ? files.failurePlace() : place; }

    // Whether the set holds the lock of the set whose first file is `first`
    // (so that a run reading that set needs no lock of its own).
    bool covers(const std::filesystem::path& first) const;

    // Room on the disk of the first target for `least` bytes, which the set
    // surely needs, and `expected` bytes, which it most likely needs: a
    // RunError naming the folder and both figures when fewer than `least`
    // are free; the text of a warning (one line) when fewer than
    // `expected`; empty otherwise.
    std::string checkRoom(std::uint64_t least, std::uint64_t expected) const;

private:
    struct Part {
        std::shared_ptr<const Folder> folder;
        std::string firstName;
        std::unique_ptr<SetLock> lock;
    };
    void claim(Part& part, const std::vector<std::string>& names);
    // Whether `target` may be opened; if not, records why.
    bool mayOpen(const std::filesystem::path& target);

    std::vector<Part> parts;
    std::vector<std::filesystem::path> targets;
    // Targets whose folder does not exist: they cannot be opened.
    std::vector<std::filesystem::path> absent;
    AtomicFileSet files;
    std::string error;
    std::string place;
};

// A set of files in one folder that a run reads (the statistics files, a
// network), held with the set's shared lock from the claim until release():
// no run replaces the set meanwhile. An interrupted replacement of the set
// is finished first. Where the folder allows no lock file (it cannot be
// written), nothing is locked. A RunError if another run is replacing it.
class ReadClaim {
public:
    // `files` in one folder; the first names the lock. Nothing is claimed
    // when `held` already holds that set's lock.
    explicit ReadClaim(const std::vector<std::filesystem::path>& files, const WriteTransaction* held = nullptr);
    void release();

private:
    std::unique_ptr<SetLock> lock;
};

} // namespace eqnet

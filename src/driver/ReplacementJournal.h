#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace eqnet {

inline constexpr const char* journalFileName = ".eqnet-journal";

// One file of a set that replaces its target: the complete new file under
// its hidden temporary name, and the previous target kept under a second
// hidden name (none if there was no previous file).
struct Replacement {
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::filesystem::path kept;
    // Identity of the new file, to tell whether a target is already the new file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The record of a set's replacement, written into a folder before the first
// rename and removed after the last, so that a run killed in between (or a
// crash, or a power loss) can be finished by the next run in that folder.
// Written durably: the file, then the folder, are synced before it counts.
// On failure `error` says why and errno holds the reason.
bool writeReplacementJournal(const std::filesystem::path& folder, const std::vector<Replacement>& entries,
                             std::string& error);
void removeReplacementJournal(const std::filesystem::path& folder);

// Finishes a replacement a journal in the folder records: every new file
// still under its temporary name is renamed over its target, so the folder
// holds the interrupted run's whole set. Where that cannot be told (a file
// of the set was moved or removed by hand) the previous files are put back
// instead. A RunError naming the journal if neither can be done.
void finishInterruptedReplacement(const std::filesystem::path& folder);

// Removes the hidden temporaries and kept copies (".NAME.tmpPID-N" and
// ".NAME.tmpPID-N.old") of processes that no longer run. With `names` not
// empty, only those of files with these names.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& names = {});

// The hidden temporary name of the `attempt`-th try at a file of this process.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target, int attempt);

// Makes a folder's entries durable; false (with errno) if that failed. A
// file system that cannot sync folders counts as done.
bool syncFolder(const std::filesystem::path& folder);

} // namespace eqnet

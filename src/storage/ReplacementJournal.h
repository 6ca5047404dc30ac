#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/Folder.h"

namespace eqnet {

// The journal of the set whose first file in a folder is `firstName`:
// ".FIRST.eqnet-journal" beside it.
std::string journalNameFor(const std::string& firstName);

// One file of a set that replaces its target: the complete new file under
// its hidden temporary name, and the previous target kept under a second
// hidden name (none if there was no previous file). All three are plain
// names of the journal's folder.
struct Replacement {
    std::string target;
    std::string temporary;
    std::string kept;
    // Identity of the new file, to tell whether a target is already the new file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The record of a set's replacement, written into its folder before the
// first rename and removed after the last, so that a run killed in between
// (or a crash, or a power loss) can be finished by the next run that claims
// the set. Written durably: the file, then the folder, are synced before it
// counts. On failure `error` says why and errno holds the reason.
bool writeReplacementJournal(const Folder& folder, const std::string& journalName,
                             const std::vector<Replacement>& entries, std::string& error);
void removeReplacementJournal(const Folder& folder, const std::string& journalName);

// Finishes a replacement the journal records: every new file still under
// its temporary name is renamed over its target, so the folder holds the
// interrupted run's whole set. Where that cannot be told (a file of the set
// was moved or removed by hand) the previous files are put back instead.
// A journal is acted on only if it is a regular file of the running user
// naming plain names of its folder whose files all belong to that user;
// otherwise, and if the replacement cannot be finished, a RunError naming
// the journal, with nothing touched.
void finishInterruptedReplacement(const Folder& folder, const std::string& journalName);

// Removes the temporaries and kept copies (".NAME.tmpPID-N", "….old") of
// the given names made by processes that no longer run, where they belong
// to the running user. Other entries are left alone.
void removeStaleTemporaries(const Folder& folder, const std::vector<std::string>& names);

} // namespace eqnet

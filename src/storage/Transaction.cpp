/*
 * Claims sets of files for writing or reading, so that each set's lock is held while its files are
 * in use. A WriteTransaction sorts its targets into parts, one for each folder, then locks and
 * tidies each part; open() and openTogether() afterwards let through only declared targets and
 * leave the writing to the AtomicFileSet. A ReadClaim takes the shared form of the same lock. Both
 * build the lock and journal names from the first file name in the folder, so writer and reader
 * must agree on which file comes first.
 */
#include "storage/Transaction.h"

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "base/ShownText.h"
#include "storage/OutputTargets.h"
#include "storage/ReplacementJournal.h"

namespace eqnet {

namespace {

// The folder of a target; nothing for one that does not exist (its file
// then fails to open, as the writer reports it).
std::shared_ptr<const Folder> openFolder(const std::filesystem::path& path, const std::string& forName)
{
    auto folder = Folder::open(path);
    if (!folder && (errno == ENOENT || errno == ENOTDIR)) {
        return nullptr;
    }
    if (!folder) {
        // Copied before the message is built, since the string work below may change errno.
        const int reason = errno;
        throw FileError(shownPath(path).string() + ": this folder cannot be opened (" + std::strerror(reason)
                            + "); expected an existing folder for " + forName,
                        placeAndReason(path / forName, reason));
    }
    return folder;
}

// "812 bytes", "35 kB", "48 MB", "2 GB", ...: at least two digits.
std::string sizeText(std::uint64_t bytes)
{
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    std::uint64_t scale = 1;
    // Moves to the next unit only when the current one would show five digits or more: 9999 stays
    // "9999 bytes", while 12345678 passes 12345 kB and becomes "12 MB". The division after the
    // loop rounds to the nearest unit.
    while (unit + 1 < std::size(units) && bytes / scale >= 10000) {
        scale *= 1000;
        ++unit;
    }
    return std::to_string((bytes + scale / 2) / scale) + " " + units[unit];
}

std::string shownFolder(const Folder& folder)
{
    std::string shown = shownPath(folder.path()).string();
    // The size test keeps the root folder as "/" instead of an empty text.
    while (shown.size() > 1 && shown.back() == '/') {
        shown.pop_back();
    }
    return shown;
}

} // namespace

// The first loop checks and groups all targets before the second takes a lock, so a bad name
// throws with nothing claimed. `names` runs parallel to `parts`: out/a, log/b, out/c give the
// parts (out, a) and (log, b) with the names {a, c} and {b}.
WriteTransaction::WriteTransaction(const std::vector<std::filesystem::path>& targetsArg) : targets(targetsArg)
{
    std::vector<std::vector<std::string>> names;
    for (const auto& target : targets) {
        const std::string name = target.filename().string();
        if (!isPlainName(name)) {
            // A path such as "out/" has an empty file name, so it gets the message about a missing
            // file rather than the one about control characters.
            const bool named = !name.empty() && name != "." && name != "..";
            throw RunError("\"" + shownName(target) + "\": "
                           + (named ? "a file name with a control character; expected a name without them"
                                    : "expected the path of a file"));
        }
        refuseNonRegularTarget(target, name);
        auto folder = openFolder(folderOf(target), name);
        // Not an error yet: mayOpen() reports ENOENT when the writer gets to this target.
        if (!folder) {
            absent.push_back(target);
            continue;
        }
        std::size_t k = 0;
        while (k < parts.size() && !parts[k].folder->sameAs(*folder)) {
            ++k;
        }
        if (k == parts.size()) {
            // The first target met in a folder names its lock and journal, so the order of the
            // targets matters.
            parts.push_back({folder, name, nullptr});
            names.emplace_back();
        }
        names[k].push_back(name);
        files.useFolder(folderOf(target), parts[k].folder, parts[k].firstName);
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        claim(parts[k], names[k]);
    }
}

// Members are destroyed in reverse order of declaration, so `files` goes before `parts`, and the
// locks are still held while the file set cleans up.
WriteTransaction::~WriteTransaction() = default;

void WriteTransaction::claim(Part& part, const std::vector<std::string>& names)
{
    part.lock = std::make_unique<SetLock>(part.folder, part.firstName, LockMode::exclusive);
    if (!part.lock->held()) {
        // No lock file could be made: no output file can be either, so the
        // run stops here rather than after its work.
        const int reason = errno;
        throw FileError(shownFolder(*part.folder) + ": no file can be made in this folder (" + std::strerror(reason)
                            + "); expected a folder this run can write " + part.firstName + " to",
                        placeAndReason(part.folder->path() / part.firstName, reason));
    }
    // Needs the lock just taken, and must come before the removal below, which could otherwise
    // delete files the unfinished replacement still needs.
    finishInterruptedReplacement(*part.folder, journalNameFor(part.firstName));
    std::vector<std::string> own = names;
    // The journal's own temporaries are cleared along with those of the targets.
    own.push_back(journalNameFor(part.firstName));
    removeStaleTemporaries(*part.folder, own);
}

// Paths are compared as normalized text: "out/./a" matches "out/a", but an absolute path does not
// match a relative one. The absent targets are tested first because they are in `targets` too.
bool WriteTransaction::mayOpen(const std::filesystem::path& target)
{
    const std::filesystem::path normal = target.lexically_normal();
    for (const auto& missing : absent) {
        if (missing.lexically_normal() == normal) {
            error = target.filename().string() + ": " + std::strerror(ENOENT);
            place = placeAndReason(target, ENOENT);
            return false;
        }
    }
    for (const auto& declared : targets) {
        if (declared.lexically_normal() == normal) {
            // lastError() prefers this text while it is not empty, so an old refusal must go
            // before the file set's own errors can show.
            error.clear();
            return true;
        }
    }
    error = target.string() + ": not a file of this set";
    return false;
}

bool WriteTransaction::open(const std::filesystem::path& target)
{
    return mayOpen(target) && files.open(target);
}

std::size_t WriteTransaction::openTogether(std::span<const std::filesystem::path> paths)
{
    // All paths are checked before the first is opened; a refusal returns the index of the refused
    // path with none of them opened.
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (!mayOpen(paths[k])) {
            return k;
        }
    }
    return files.openTogether(paths);
}

// Both the folder and the first name must match: a set claimed as {a, c} covers a but not c. A
// folder that cannot be opened counts as not covered.
bool WriteTransaction::covers(const std::filesystem::path& first) const
{
    const auto folder = Folder::open(folderOf(first));
    for (const Part& part : parts) {
        if (folder && part.folder->sameAs(*folder) && part.firstName == first.filename().string()) {
            return true;
        }
    }
    return false;
}

std::string WriteTransaction::checkRoom(std::uint64_t least, std::uint64_t expected) const
{
    struct statvfs space { };
    // With no folder to ask, or no answer from the system, the check is skipped and no warning
    // given.
    if (parts.empty() || ::fstatvfs(parts.front().folder->descriptor(), &space) != 0) {
        return {};
    }
    // Root may also use the blocks kept back for it.
    const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
    // statvfs counts these blocks in units of f_frsize, not f_bsize.
    const std::uint64_t free = blocks * space.f_frsize;
    const std::string folder = shownFolder(*parts.front().folder);
    // With least 30 MB and expected 50 MB, 20 MB free throws, 40 MB returns the warning and 50 MB
    // passes silently.
    if (free < least) {
        throw FileError(folder + ": " + sizeText(free) + " free on its disk; expected room for the new files, at least "
                        + sizeText(least) + " (about " + sizeText(expected) + ")");
    }
    if (free < expected) {
        return "eqnet: " + folder + ": " + sizeText(free) + " free on its disk, the new files take about "
            + sizeText(expected) + "; the run may fail when it writes them";
    }
    return {};
}

ReadClaim::ReadClaim(const std::vector<std::filesystem::path>& files, const WriteTransaction* held)
{
    if (files.empty() || (held != nullptr && held->covers(files.front()))) {
        return;
    }
    const std::string first = files.front().filename().string();
    auto folder = Folder::open(folderOf(files.front()));
    if (!folder) {
        return; // the reader says what is missing
    }
    lock = std::make_unique<SetLock>(folder, first, LockMode::shared);
    struct stat status { };
    // The journal is looked for only under the lock: a writer holds the exclusive lock while
    // replacing, so a journal seen here was left by an interrupted run. Without a lock nothing is
    // finished either.
    if (!lock->held() || !folder->entry(journalNameFor(first), status)) {
        return;
    }
    // Finished alone; readers that share the lock wait for none.
    if (!lock->tryExclusive()) {
        // Throwing from the constructor destroys `lock`, so the shared lock is given up as well.
        throw FileError(shownPath(folder->path() / journalNameFor(first)).string()
                        + ": another eqnet run is reading these files while an interrupted replacement of them is "
                          "unfinished; expected to finish it alone, try again when that run has ended");
    }
    finishInterruptedReplacement(*folder, journalNameFor(first));
    // Back to shared, so that other readers can join while this claim lasts.
    lock->share();
}

// Harmless when nothing was claimed or when called twice, as the pointer is then already null.
void ReadClaim::release()
{
    lock.reset();
}

} // namespace eqnet

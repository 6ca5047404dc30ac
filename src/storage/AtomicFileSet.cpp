/*
 * Writes a set of files so that they replace their targets together or, on a failure, the previous
 * files are put back. Each target is written under a temporary name in its own folder, either one
 * at a time through a buffer (open, write, close) or several side by side (openTogether, writeTo,
 * closeTogether). Closed files keep their descriptors in `files` until commit() syncs them, keeps
 * the previous targets under second names, writes a journal for each folder and renames the
 * temporaries over the targets. Folders are grouped into `parts`, one for each distinct folder,
 * and a file refers to its part by index. Failures leave their text in `error` and `place`; a set
 * destroyed without a successful commit removes its temporaries.
 */
#include "storage/AtomicFileSet.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "base/FilePlace.h"
#include "storage/OperationTrace.h"
#include "storage/ReplacementJournal.h"
#include "storage/SignalCleanup.h"
#include "storage/TemporaryNames.h"

namespace eqnet {

namespace {

// Copies from the current offset of one descriptor to the end of file; false, with errno from the
// failing read or write. An interrupted call is repeated, not counted as a failure.
bool copyBytes(int from, int to)
{
    std::string chunk(std::size_t{1} << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take less than it was offered: with 65536 bytes read and 40000 taken, the
        // next turn offers the 25536 from offset 40000. An interrupted write adds 0 and is tried
        // again.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno != EINTR) {
                return false;
            }
            done += written > 0 ? written : 0;
        }
    }
}

// A copy of a previous target under its kept name, for where a hard link is
// refused (another user's file under protected_hardlinks, a file system
// without hard links): the same bytes and permission bits, or for a symbolic
// link the same link. False, with errno, if it cannot be made.
bool copyPrevious(int folder, const std::string& target, const std::string& kept)
{
    struct stat status { };
    if (::fstatat(folder, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        // The 256 spare bytes leave room for a link that grows after the stat. A result that fills
        // the whole buffer may be cut short, so it is refused instead of making a link to the
        // wrong place.
        std::string text(static_cast<std::size_t>(status.st_size) + 256, '\0');
        const ssize_t length = ::readlinkat(folder, target.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) == text.size()) {
            errno = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        text.resize(static_cast<std::size_t>(length));
        return ::symlinkat(text.c_str(), folder, kept.c_str()) == 0;
    }
    // A directory or special file has no copy made of it; the error goes back to
    // keepPreviousFiles, which then stops the commit before any target is touched.
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // The target may have changed since the stat: O_NOFOLLOW refuses a link put in its place, and
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer.
    const int from = ::openat(folder, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) {
        return false;
    }
    // Readable by its owner alone until the bytes are complete; fchmod then gives it the previous
    // file's permissions, without the set-id and sticky bits that the mask 0777 drops.
    const int to = ::openat(folder, kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = to >= 0 && copyBytes(from, to) && ::fchmod(to, status.st_mode & 0777) == 0;
    const int reason = errno;
    ::close(from);
    // Closing can report a late write error, so it counts towards success. A partial copy is
    // removed, since a kept name must stand for a whole previous file.
    if (to >= 0 && (::close(to) != 0 || !copied)) {
        ::unlinkat(folder, kept.c_str(), 0);
        copied = false;
    }
    errno = reason;
    return copied;
}

// Writes all of [data, data + size) to the file; false, with errno, if it cannot.
bool writeFully(int file, const char* data, std::size_t size)
{
    // Each turn moves past what the last write took, so short writes are completed; a size of 0
    // succeeds without a call.
    while (size > 0) {
        const ssize_t written = ::write(file, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// After a commit the temporaries have become the targets, so only an uncommitted set unlinks them.
// The signal cleanup lets go of a name after its unlink, leaving no moment in which neither would
// remove it.
AtomicFileSet::~AtomicFileSet()
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    for (const Pending& file : files) {
        if (file.descriptor >= 0) {
            ::close(file.descriptor);
        }
        if (!committed) {
            ::unlinkat(folderOf(file), file.temporary.c_str(), 0);
        }
        signalCleanup::forget(file.cleanupHandle);
    }
}

// Takes the reason from errno, so a caller must keep or put back the errno of the failing call
// before coming here. It returns false in every case, which lets callers return its result
// directly.
bool AtomicFileSet::fail(const std::string& what, const std::filesystem::path& path)
{
    error = what + ": " + std::strerror(errno);
    place = placeAndReason(path, errno);
    return false;
}

// Registers a folder that is already open, so that later targets under this path use it without
// opening it again. If the folder is already a part under another path, that part and its first
// name stay and only the path is added.
void AtomicFileSet::useFolder(const std::filesystem::path& path, std::shared_ptr<const Folder> folder,
                              const std::string& firstName)
{
    std::size_t index = 0;
    while (index < parts.size() && !parts[index].folder->sameAs(*folder)) {
        ++index;
    }
    if (index == parts.size()) {
        parts.push_back({std::move(folder), firstName});
    }
    partOfPath[path.lexically_normal().string()] = index;
}

// Looks the folder up by its normalized path first ("a/./b" and "a/b" share a key) and opens it
// only if the path is new. `index` is what callers store.
const AtomicFileSet::Part* AtomicFileSet::partFor(const std::filesystem::path& target, std::size_t& index)
{
    const std::string key = eqnet::folderOf(target).lexically_normal().string();
    if (const auto known = partOfPath.find(key); known != partOfPath.end()) {
        index = known->second;
        return &parts[index];
    }
    auto folder = Folder::open(eqnet::folderOf(target));
    if (!folder) {
        return nullptr;
    }
    // The same folder by another path is the same part.
    for (index = 0; index < parts.size() && !parts[index].folder->sameAs(*folder); ++index) { }
    if (index == parts.size()) {
        parts.push_back({std::move(folder), target.filename().string()});
    }
    partOfPath[key] = index;
    return &parts[index];
}

// Starts the next file of the set, closing the one before it. The target itself is not touched; a
// taken temporary name leads to the next attempt, up to 100, and any other error ends the search.
bool AtomicFileSet::open(const std::filesystem::path& target)
{
    if (descriptor >= 0 && !close()) {
        return false;
    }
    const std::string name = target.filename().string();
    std::size_t part = 0;
    // The name is used relative to the folder's descriptor, so it has to be a plain file name.
    // errno is set by hand because fail() reads it.
    if (!isPlainName(name)) {
        errno = EINVAL;
        return fail(target.string(), target);
    }
    if (partFor(target, part) == nullptr) {
        return fail(name, target);
    }
    const int at = parts[part].folder->descriptor();
    // Hidden, and never under a network file's own name, so a run killed
    // while writing leaves the old files as they were.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporaryName(name, attempt);
        // Remembered before it exists, so that no signal can leave it behind.
        const int handle = signalCleanup::remember(at, temporary.c_str());
        descriptor = ::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            files.push_back({part, name, temporary, handle});
            writeBack = WriteBack(descriptor);
            buffer.clear();
            buffer.reserve(bufferSize + bufferSize / 4);
            return true;
        }
        // forget() may change errno, which both the test for a taken name and fail() still need.
        const int reason = errno;
        signalCleanup::forget(handle);
        errno = reason;
        if (errno != EEXIST) {
            break;
        }
    }
    return fail(name, target);
}

bool AtomicFileSet::flushBuffer()
{
    if (!writeOut(buffer.data(), buffer.size())) {
        return false;
    }
    buffer.clear();
    return true;
}

// Small blocks gather in the buffer. A block of bufferSize or more skips it, but what is already
// buffered goes out first, or the bytes would land out of order.
bool AtomicFileSet::write(std::string_view block)
{
    if (block.size() < bufferSize) {
        buffer += block;
        return written();
    }
    return flushBuffer() && writeOut(block.data(), block.size());
}

bool AtomicFileSet::writeOut(const char* data, std::size_t size)
{
    if (!writeFully(descriptor, data, size) || !writeBack.wrote(size)) {
        return fail("writing " + files.back().name, pathOf(files.back()));
    }
    return true;
}

// Opens several files for writeTo() and returns how many were opened: the count falls short of the
// targets if one fails, and those before it stay open. File k of the group is files[firstTogether
// + k], with its own write-back state in together[k].
std::size_t AtomicFileSet::openTogether(std::span<const std::filesystem::path> targets)
{
    if (!close()) {
        return 0;
    }
    firstTogether = files.size();
    together.clear();
    failedTogether = false;
    for (const std::filesystem::path& target : targets) {
        if (!open(target)) {
            break;
        }
        // Open until commit() syncs it, as a closed file is.
        together.push_back(writeBack);
        files.back().descriptor = descriptor;
        descriptor = -1;
    }
    return together.size();
}

// Writes straight to the file, past the shared buffer, so different files can be written on
// different threads. The calls for one file must follow one another, as its offset and write-back
// state have no lock.
bool AtomicFileSet::writeTo(std::size_t file, std::string_view block)
{
    const Pending& pending = files[firstTogether + file];
    if (writeFully(pending.descriptor, block.data(), block.size()) && together[file].wrote(block.size())) {
        return true;
    }
    // Locking may change errno, so it is saved first. The mutex guards `error` and `place`, and
    // only the first failure of the group is recorded; later ones just return false.
    const int reason = errno;
    const std::lock_guard lock(failureMutex);
    if (!failedTogether) {
        failedTogether = true;
        errno = reason;
        fail("writing " + pending.name, pathOf(pending));
    }
    return false;
}

// Ends the group once no thread is in writeTo() any more, as it clears the state those calls use.
// An earlier failed write makes it false too; the descriptors stay open for the sync in commit().
bool AtomicFileSet::closeTogether()
{
    for (std::size_t k = 0; k < together.size(); ++k) {
        if (!together[k].startRest()) {
            const Pending& pending = files[firstTogether + k];
            together.clear();
            return fail("writing " + pending.name, pathOf(pending));
        }
    }
    together.clear();
    return !failedTogether;
}

bool AtomicFileSet::close()
{
    if (descriptor < 0) {
        return true;
    }
    const bool flushed = flushBuffer(); // a failure is recorded by the write
    const bool started = flushed && writeBack.startRest();
    // The descriptor passes to the file's entry still open, because syncClosedFiles() needs it.
    // This happens after a failed flush as well, so that it is closed exactly once.
    files.back().descriptor = descriptor;
    descriptor = -1;
    if (flushed && !started) {
        return fail("writing " + files.back().name, pathOf(files.back()));
    }
    return started;
}

// On the disk before it can replace anything: a power loss after the
// renames must not leave an empty or partial file under a target's name.
bool AtomicFileSet::syncClosedFiles()
{
    bool synced = true;
    for (Pending& file : files) {
        if (file.descriptor < 0) {
            continue;
        }
        // After the first failure the remaining files are only closed: the commit is already lost,
        // and their descriptors must still be released.
        if (synced) {
            synced = syncFileToDisk(file.descriptor, file.name);
            struct stat status { };
            // Device and inode identify the file just written; replaceTargets() hands them on in
            // the file's journal entry.
            if (synced && ::fstat(file.descriptor, &status) == 0) {
                file.device = status.st_dev;
                file.inode = status.st_ino;
            }
            if (!synced) {
                fail("writing " + file.name, pathOf(file));
            }
        }
        const int reason = errno;
        if (::close(file.descriptor) != 0 && synced) {
            synced = fail("writing " + file.name, pathOf(file));
        }
        errno = reason;
        file.descriptor = -1;
    }
    return synced;
}

// Nothing is replaced until every file is written and synced. `committed` is set from the outcome
// of the replacement, and the destructor goes by it.
bool AtomicFileSet::commit()
{
    if (!close() || !syncClosedFiles()) {
        return false;
    }
    signalCleanup::beginCommit();
    committed = replaceTargets();
    signalCleanup::endCommit();
    return committed;
}

// The order carries the guarantee: previous files kept, folders synced, journals written, targets
// renamed, folders synced again, journals removed, kept names removed. A failure before the
// renames only has to drop the kept names and the journals.
bool AtomicFileSet::replaceTargets()
{
    std::vector<Replacement> entries;
    for (const Pending& file : files) {
        entries.push_back({file.name, file.temporary, {}, file.device, file.inode});
    }
    if (!keepPreviousFiles(entries)) {
        return false;
    }
    // The temporaries and kept names are on the disk, then the journals:
    // from here on the next run can finish what this one starts.
    for (const Part& part : parts) {
        if (!part.folder->sync()) {
            fail("writing the folder " + part.folder->path().string(), part.folder->path());
            restorePreviousFiles(entries, 0);
            return false;
        }
    }
    if (!writeJournals(entries)) {
        restorePreviousFiles(entries, 0);
        return false;
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        traceOperation("rename", files[k].name);
        if (::renameat(folderOf(files[k]), files[k].temporary.c_str(), folderOf(files[k]), files[k].name.c_str())
            != 0) {
            fail("replacing " + files[k].name, pathOf(files[k]));
            // If some previous file could not be put back, the journals stay, since they are the
            // record from which the next run can finish.
            if (restorePreviousFiles(entries, k)) {
                removeJournals(parts.size());
            }
            return false;
        }
    }
    for (const Part& part : parts) {
        part.folder->sync();
    }
    // The journals go before the kept names they list, so a run stopped in between leaves spare
    // files but no journal pointing at missing ones.
    removeJournals(parts.size());
    removeKeptNames(entries);
    return true;
}

// Freeing the pages and blocks of a large previous file takes a while: the
// previous files go at the same time, each on a thread of its own where
// one can be had.
void AtomicFileSet::removeKeptNames(const std::vector<Replacement>& entries) const
{
    std::vector<std::thread> removers;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (entries[k].kept.empty()) {
            continue;
        }
        // `k` is captured by value because the loop moves on while the thread runs; `entries` may
        // be a reference because all threads are joined before the return.
        const auto remove = [this, &entries, k] { ::unlinkat(folderOf(files[k]), entries[k].kept.c_str(), 0); };
        try {
            removers.emplace_back(remove);
        } catch (const std::system_error&) {
            remove();
        }
    }
    for (std::thread& remover : removers) {
        remover.join();
    }
}

// Writes one journal for each folder, listing only that folder's files; a part registered without
// files gets none. If part 2 fails, the journals of parts 0 and 1 are removed again.
bool AtomicFileSet::writeJournals(const std::vector<Replacement>& entries)
{
    for (std::size_t part = 0; part < parts.size(); ++part) {
        std::vector<Replacement> own;
        for (std::size_t k = 0; k < files.size(); ++k) {
            if (files[k].part == part) {
                own.push_back(entries[k]);
            }
        }
        const Folder& folder = *parts[part].folder;
        const std::string name = journalNameFor(parts[part].firstName);
        if (!own.empty() && !writeReplacementJournal(folder, name, own, error)) {
            place = placeAndReason(folder.path() / name, errno);
            removeJournals(part);
            return false;
        }
    }
    return true;
}

void AtomicFileSet::removeJournals(std::size_t count)
{
    for (std::size_t part = 0; part < count; ++part) {
        removeReplacementJournal(*parts[part].folder, journalNameFor(parts[part].firstName));
    }
}

bool AtomicFileSet::keepPreviousFiles(std::vector<Replacement>& entries)
{
    for (std::size_t k = 0; k < files.size(); ++k) {
        Replacement& entry = entries[k];
        const int at = folderOf(files[k]);
        const std::string kept = keptName(entry.temporary);
        ::unlinkat(at, kept.c_str(), 0); // a stale one of a killed run with this process id
        // A hard link keeps the previous file without copying its bytes; a copy is made only where
        // the link is refused. ENOENT means there was no previous file: `kept` stays empty, which
        // tells a restore to delete the new target.
        if (::linkat(at, entry.target.c_str(), at, kept.c_str(), 0) == 0) {
            entry.kept = kept;
        } else if (errno != ENOENT && copyPrevious(at, entry.target, kept)) {
            entry.kept = kept;
        } else if (errno != ENOENT) {
            // Without a copy a later failing rename could not put it back.
            fail("keeping a copy of " + entry.target, pathOf(files[k]));
            restorePreviousFiles(entries, 0);
            return false;
        }
    }
    return true;
}

// Undoes the first `replaced` renames and drops the kept names of the rest. If the third of three
// renames fails, `replaced` is 2: files 0 and 1 get their previous file back, or are deleted if
// they had none, and file 2 loses only its kept name. With 0, no target is touched.
bool AtomicFileSet::restorePreviousFiles(const std::vector<Replacement>& entries, std::size_t replaced)
{
    bool restored = true;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Replacement& entry = entries[j];
        const int at = folderOf(files[j]);
        if (j < replaced && !entry.kept.empty()) {
            // The call stands before `&& restored`, so every file is still put back after one has
            // failed.
            restored = ::renameat(at, entry.kept.c_str(), at, entry.target.c_str()) == 0 && restored;
        } else if (j < replaced) {
            restored = ::unlinkat(at, entry.target.c_str(), 0) == 0 && restored;
        } else if (!entry.kept.empty()) {
            ::unlinkat(at, entry.kept.c_str(), 0);
        }
    }
    return restored;
}

} // namespace eqnet

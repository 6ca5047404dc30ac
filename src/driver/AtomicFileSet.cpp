/*
 * Writes a group of files so that their targets are replaced together, or put back when a
 * replacement fails. open() starts a temporary, write() passes data through a buffer or straight
 * to writeOut(), and close() moves the descriptor into the file's entry, where it stays open until
 * commit() syncs it. commit() then keeps the previous targets under second names, writes a
 * journal, renames the temporaries over the targets and clears up. Failing steps record error and
 * place and return false. Writing needs a successful open() first, because the descriptor and the
 * last entry stand for the current file.
 */
#include "driver/AtomicFileSet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FilePlace.h"
#include "driver/ReplacementJournal.h"
#include "driver/SignalCleanup.h"

namespace eqnet {

namespace {

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    // A bare name such as "a.json" has an empty parent path, which cannot be opened as a folder.
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A copy of a previous target under its kept name, for where a hard link is
// refused (another user's file under protected_hardlinks, a file system
// without hard links): the same bytes and permission bits, or for a symbolic
// link the same link. False, with errno, if it cannot be made.
bool copyPrevious(const std::filesystem::path& target, const std::filesystem::path& kept)
{
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        // The spare room reveals a link that grew after lstat: a result that fills the whole
        // buffer may be cut short, so it is refused instead of copied as a different link.
        std::string text(static_cast<std::size_t>(status.st_size) + 256, '\0');
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) == text.size()) {
            errno = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        text.resize(static_cast<std::size_t>(length));
        return ::symlink(text.c_str(), kept.c_str()) == 0;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const int from = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0) {
        return false;
    }
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the contents private until
    // the original permission bits are set below.
    const int to = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool copied = to >= 0;
    std::string chunk(std::size_t{1} << 16, '\0');
    while (copied) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got == 0) {
            break;
        }
        if (got < 0) {
            // An interrupted read keeps copied true and is tried again; any other error ends the
            // loop as a failure.
            copied = errno == EINTR;
            continue;
        }
        // write may take fewer bytes than asked: of 65536 it may take 40000, and the next turn
        // sends the other 25536.
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t written = ::write(to, chunk.data() + done, static_cast<std::size_t>(got - done));
            copied = written > 0 || (written < 0 && errno == EINTR);
            done += written > 0 ? written : 0;
        }
    }
    copied = copied && ::fchmod(to, status.st_mode & 0777) == 0;
    // The cleanup calls below can change errno, while the caller reports the reason from it.
    const int reason = errno;
    ::close(from);
    // A failing close can be the first report of a lost write, so it too discards the copy.
    if (to >= 0 && (::close(to) != 0 || !copied)) {
        ::unlink(kept.c_str());
        copied = false;
    }
    errno = reason;
    return copied;
}

} // namespace

AtomicFileSet::~AtomicFileSet()
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    // A descriptor is either the current one or in its entry, never both, so each is closed once.
    // Temporaries go unless the commit succeeded, and only then is their cleanup handle given up.
    for (const Pending& file : files) {
        if (file.descriptor >= 0) {
            ::close(file.descriptor);
        }
        if (!committed) {
            ::unlink(file.temporary.c_str());
        }
        signalCleanup::forget(file.cleanupHandle);
    }
}

// Takes the reason from errno, so it must be called before anything else can change that. It
// returns false so that a caller can report and return in one statement.
bool AtomicFileSet::fail(const std::string& what, const std::filesystem::path& path)
{
    error = what + ": " + std::strerror(errno);
    place = placeAndReason(path, errno);
    return false;
}

bool AtomicFileSet::open(const std::filesystem::path& target)
{
    // Starting the next file finishes the current one; its descriptor waits in its entry for the
    // sync.
    if (descriptor >= 0 && !close()) {
        return false;
    }
    // Hidden, and never under a network file's own name, so a run killed
    // while writing leaves the old files as they were.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temporary = temporaryNameFor(target, attempt);
        // Remembered before it exists, so that no signal can leave it behind.
        const int handle = signalCleanup::remember(temporary.string());
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            files.push_back({temporary, target, handle});
            writeBack = WriteBack(descriptor);
            buffer.clear();
            buffer.reserve(bufferSize + bufferSize / 4);
            return true;
        }
        const int reason = errno;
        signalCleanup::forget(handle);
        errno = reason;
        // Only a name already in use is worth another attempt; other errors, such as a missing
        // folder, would meet the next name as well.
        if (errno != EEXIST) {
            break;
        }
    }
    return fail(target.filename().string(), target);
}

bool AtomicFileSet::flushBuffer()
{
    if (!writeOut(buffer.data(), buffer.size())) {
        return false;
    }
    buffer.clear();
    return true;
}

bool AtomicFileSet::write(std::string_view block)
{
    if (block.size() < bufferSize) {
        buffer += block;
        return written();
    }
    // A large block skips the buffer, but the bytes buffered earlier must go out first to keep the
    // file in order.
    return flushBuffer() && writeOut(block.data(), block.size());
}

bool AtomicFileSet::writeOut(const char* data, std::size_t size)
{
    // Counts down over partial writes, while size stays whole for the write-back call after the
    // loop.
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("writing " + files.back().target.filename().string(), files.back().target);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (!writeBack.wrote(size)) {
        return fail("writing " + files.back().target.filename().string(), files.back().target);
    }
    return true;
}

bool AtomicFileSet::close()
{
    if (descriptor < 0) {
        return true;
    }
    const bool flushed = flushBuffer(); // a failure is recorded by the write
    const bool started = flushed && writeBack.startRest();
    // The descriptor is handed over even when the flush failed, so that the destructor or the sync
    // step still closes it.
    files.back().descriptor = descriptor;
    descriptor = -1;
    if (flushed && !started) {
        return fail("writing " + files.back().target.filename().string(), files.back().target);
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
        // After the first failure the remaining files are only closed, so the recorded error stays
        // that of the first.
        if (synced) {
            synced = ::fsync(file.descriptor) == 0;
            struct stat status {};
            if (synced && ::fstat(file.descriptor, &status) == 0) {
                // Taken from the open descriptor, so the device and inode passed on to the journal
                // entries belong to the file just synced.
                file.device = status.st_dev;
                file.inode = status.st_ino;
            }
            if (!synced) {
                fail("writing " + file.target.filename().string(), file.target);
            }
        }
        const int reason = errno;
        if (::close(file.descriptor) != 0 && synced) {
            synced = fail("writing " + file.target.filename().string(), file.target);
        }
        errno = reason;
        file.descriptor = -1;
    }
    return synced;
}

bool AtomicFileSet::commit()
{
    if (!close() || !syncClosedFiles()) {
        return false;
    }
    signalCleanup::beginCommit();
    // Stays false after any failure, which tells the destructor to remove the temporaries.
    committed = replaceTargets();
    signalCleanup::endCommit();
    return committed;
}

std::filesystem::path AtomicFileSet::journalFolder() const
{
    // The first target decides the folder, so writing and removing the journal agree as long as
    // files does not change between them.
    return files.empty() ? std::filesystem::path(".") : folderOf(files.front().target);
}

bool AtomicFileSet::replaceTargets()
{
    std::vector<Replacement> entries;
    for (const Pending& file : files) {
        entries.push_back({file.target, file.temporary, {}, file.device, file.inode});
    }
    if (!keepPreviousFiles(entries)) {
        return false;
    }
    // The temporaries and kept names are on the disk, then the journal:
    // from here on the next run can finish what this one starts.
    std::set<std::filesystem::path> folders;
    // A set, so that a folder shared by several targets is synced once.
    for (const Pending& file : files) {
        folders.insert(folderOf(file.target));
    }
    for (const auto& folder : folders) {
        if (!syncFolder(folder)) {
            fail("writing the folder " + folder.string(), folder);
            restorePreviousFiles(entries, 0);
            return false;
        }
    }
    if (!writeReplacementJournal(journalFolder(), entries, error)) {
        place = placeAndReason(journalFolder() / journalFileName, errno);
        restorePreviousFiles(entries, 0);
        return false;
    }
    // files and entries have the same order, so on a failure k is also the number of targets
    // already replaced.
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (std::rename(files[k].temporary.c_str(), files[k].target.c_str()) != 0) {
            fail("replacing " + files[k].target.filename().string(), files[k].target);
            // The journal is removed only if every replaced target was put back; otherwise it
            // stays.
            if (restorePreviousFiles(entries, k)) {
                removeReplacementJournal(journalFolder());
            }
            return false;
        }
    }
    for (const auto& folder : folders) {
        syncFolder(folder);
    }
    // The journal goes before the kept files it lists, so it does not outlive them.
    removeReplacementJournal(journalFolder());
    for (const Replacement& entry : entries) {
        if (!entry.kept.empty()) {
            ::unlink(entry.kept.c_str());
        }
    }
    return true;
}

bool AtomicFileSet::keepPreviousFiles(std::vector<Replacement>& entries)
{
    for (Replacement& entry : entries) {
        const std::filesystem::path kept = entry.temporary.string() + ".old";
        ::unlink(kept.c_str()); // a stale one of a killed run with this process id
        // A hard link keeps the old contents reachable without the target's name ever being
        // absent. ENOENT means there was no previous target: kept stays empty, and undoing then
        // means deleting the new file.
        if (::link(entry.target.c_str(), kept.c_str()) == 0) {
            entry.kept = kept;
        } else if (errno != ENOENT && copyPrevious(entry.target, kept)) {
            entry.kept = kept;
        } else if (errno != ENOENT) {
            // Without a copy a later failing rename could not put it back.
            fail("keeping a copy of " + entry.target.filename().string(), entry.target);
            restorePreviousFiles(entries, 0);
            return false;
        }
    }
    return true;
}

bool AtomicFileSet::restorePreviousFiles(const std::vector<Replacement>& entries, std::size_t replaced)
{
    bool restored = true;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Replacement& entry = entries[j];
        // With three files and a failure at the second rename, replaced is 1: the first target
        // gets its kept file back, or is deleted if it had none, and the other two only lose their
        // kept names.
        if (j < replaced && !entry.kept.empty()) {
            restored = std::rename(entry.kept.c_str(), entry.target.c_str()) == 0 && restored;
        } else if (j < replaced) {
            restored = ::unlink(entry.target.c_str()) == 0 && restored;
        } else if (!entry.kept.empty()) {
            ::unlink(entry.kept.c_str());
        }
    }
    return restored;
}

} // namespace eqnet

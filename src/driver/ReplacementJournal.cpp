/*
 * Makes the replacement of several files recoverable by means of a small text journal that names
 * each target, its temporary, its kept copy and the new file's identity. Writing goes through a
 * temporary, a sync and a rename, so the journal appears whole under its name. Recovery parses it,
 * compares device and inode numbers with what is on disk, and then moves the whole set forward or
 * puts the previous files back. The journal is removed only after those renames, so a recovery
 * that is itself cut short can be repeated. Leftover temporaries of dead processes are swept
 * separately, by their names.
 */
#include "driver/ReplacementJournal.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"

namespace eqnet {

namespace {

constexpr std::string_view journalHeader = "eqnet replacement journal 1\n";
constexpr std::string_view journalEnd = "end\n";
// A journal names a handful of files; anything larger is not one.
constexpr std::size_t journalLimit = std::size_t{1} << 20;

// Paths are stored relative to the journal's folder when they lie in it,
// so the folder can be moved between a kill and the next run.
std::string storedPath(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    // For the folder /a, the path /a/x gives "x" and is stored so, while /b/x gives "../b/x" and
    // falls through. The result is empty when only one of the two paths is absolute.
    const std::filesystem::path relative = path.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != "..") {
        return relative.string();
    }
    return shownPath(path).string();
}

std::filesystem::path resolvedPath(const std::filesystem::path& folder, const std::string& stored)
{
    const std::filesystem::path path(stored);
    return path.is_absolute() ? path : folder / path;
}

// Tabs separate the fields of a line: those, line ends, other control bytes
// and '%' are written as %XX.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Through unsigned char, bytes from 0x80 up, as in UTF-8 names, do not compare as negative
        // and stay unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '%') {
            // Room for '%', two hex digits and the terminating zero: a tab becomes "%09".
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            out += text[k];
            continue;
        }
        unsigned value = 0;
        const char* digits = text.data() + k + 1;
        // Both digits must be there and both must be consumed: "%09" passes, while "%0" at the end
        // of the text and "%0G" are refused.
        if (k + 2 >= text.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        out += static_cast<char>(static_cast<unsigned char>(value));
        k += 2;
    }
    return out;
}

std::vector<std::string_view> split(std::string_view line, char separator)
{
    // Empty fields are kept, so "a\t\tb" gives three. An entry without a kept copy relies on this
    // to have its full number of fields.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

std::string journalText(const std::filesystem::path& folder, const std::vector<Replacement>& entries)
{
    std::string text(journalHeader);
    for (const Replacement& entry : entries) {
        text += "file\t" + escaped(storedPath(folder, entry.target)) + '\t'
                + escaped(storedPath(folder, entry.temporary)) + '\t'
                + (entry.kept.empty() ? std::string() : escaped(storedPath(folder, entry.kept))) + '\t'
                + std::to_string(entry.device) + '\t' + std::to_string(entry.inode) + '\n';
    }
    text += journalEnd;
    return text;
}

// The entries of a complete journal; nothing for one that is cut short or
// not a journal (which a rename never leaves, so no file was replaced).
std::optional<std::vector<Replacement>> parseJournal(const std::filesystem::path& folder, std::string_view text)
{
    // The end marker is what shows that the text was not cut short.
    if (!text.starts_with(journalHeader) || !text.ends_with(journalEnd)) {
        return std::nullopt;
    }
    text.remove_prefix(journalHeader.size());
    text.remove_suffix(journalEnd.size());
    std::vector<Replacement> entries;
    // Each entry ends in a line end, so the split yields an empty last piece, which is skipped.
    for (const std::string_view line : split(text, '\n')) {
        if (line.empty()) {
            continue;
        }
        const auto fields = split(line, '\t');
        if (fields.size() != 6 || fields[0] != "file") {
            return std::nullopt;
        }
        const auto target = unescaped(fields[1]);
        const auto temporary = unescaped(fields[2]);
        const auto kept = unescaped(fields[3]);
        // Only the kept path may be empty: it means that the target had no previous file.
        if (!target || !temporary || !kept || target->empty() || temporary->empty()) {
            return std::nullopt;
        }
        Replacement entry;
        entry.target = resolvedPath(folder, *target);
        entry.temporary = resolvedPath(folder, *temporary);
        entry.kept = kept->empty() ? std::filesystem::path() : resolvedPath(folder, *kept);
        try {
            entry.device = std::stoull(std::string(fields[4]));
            entry.inode = std::stoull(std::string(fields[5]));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    // O_NOFOLLOW refuses a symbolic link in the last path component, and O_NONBLOCK keeps the open
    // from waiting for a writer if the name is a FIFO.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    // Anything but a regular file within the limit leaves the text empty, which parseJournal then
    // refuses; only a failed open returns nothing.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
        && static_cast<std::uint64_t>(status.st_size) <= journalLimit) {
        text.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::pread(descriptor, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        text.resize(done);
    }
    ::close(descriptor);
    return text;
}

// A rename within a file system keeps device and inode, so the same pair recognizes the new file
// under its temporary name and under its target name. lstat looks at a link itself, not at what it
// points to.
bool isFile(const std::filesystem::path& path, const Replacement& entry)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && status.st_dev == entry.device && status.st_ino == entry.inode;
}

bool pathExists(const std::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

[[noreturn]] void cannotFinish(const std::filesystem::path& folder, const std::string& step)
{
    // Taken first, since the path and string work below may change errno.
    const int reason = errno;
    throw RunError(shownPath(folder / journalFileName).string()
                   + ": the replacement of an interrupted run's files could not be finished (" + step + ": "
                   + std::strerror(reason) + "); expected a folder this run can write to");
}

void syncFoldersOf(const std::vector<Replacement>& entries)
{
    // A set, so that a folder holding several targets is synced once.
    std::set<std::filesystem::path> folders;
    for (const Replacement& entry : entries) {
        folders.insert(entry.target.parent_path());
    }
    for (const auto& folder : folders) {
        // A target that is a bare file name has an empty parent path, which stands for the current
        // folder.
        syncFolder(folder.empty() ? "." : folder);
    }
}

// ".NAME.tmpPID-N" or ".NAME.tmpPID-N.old": NAME and PID; nothing otherwise.
std::optional<std::pair<std::string, pid_t>> temporaryOf(std::string_view name)
{
    if (name.ends_with(".old")) {
        name.remove_suffix(4);
    }
    const std::size_t dash = name.rfind('-');
    const std::size_t tmp = name.rfind(".tmp");
    // In ".net.tmp123-0" the ".tmp" is at 4 and the dash at 11, which leaves "net" and "123". The
    // bounds demand at least one character of NAME, one of PID and one after the dash.
    if (!name.starts_with('.') || tmp == std::string_view::npos || tmp < 2 || dash == std::string_view::npos
        || dash < tmp + 5 || dash + 1 == name.size()) {
        return std::nullopt;
    }
    const auto allDigits = [](std::string_view digits) {
        // At most nine digits, so the value stays below 2^31 and the conversion cannot overflow.
        return !digits.empty() && digits.size() < 10 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string_view pid = name.substr(tmp + 4, dash - tmp - 4);
    if (!allDigits(pid) || !allDigits(name.substr(dash + 1))) {
        return std::nullopt;
    }
    return std::pair{std::string(name.substr(1, tmp - 1)), static_cast<pid_t>(std::stol(std::string(pid)))};
}

bool isRunning(pid_t pid)
{
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means that it does
    // exist but belongs to another user, so its files must be left alone.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::filesystem::path temporaryNameFor(const std::filesystem::path& target, int attempt)
{
    const std::string file = target.filename().string();
    // A name that is hidden already gets no second dot: the journal's temporary is
    // ".eqnet-journal.tmp123-0" in process 123.
    std::string name = file.starts_with('.') ? "" : ".";
    name += file;
    name += ".tmp";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(attempt);
    return target.parent_path() / name;
}

bool syncFolder(const std::filesystem::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
    // Kept across the close, which may overwrite the reason the caller reads.
    const int reason = errno;
    ::close(descriptor);
    errno = reason;
    return synced;
}

bool writeReplacementJournal(const std::filesystem::path& folder, const std::vector<Replacement>& entries,
                             std::string& error)
{
    const std::filesystem::path journal = folder / journalFileName;
    const std::filesystem::path temporary = temporaryNameFor(journal, 0);
    const std::string text = journalText(folder, entries);
    auto fail = [&](const char* step) {
        // The caller is promised the errno of the failed step, and both the text building and the
        // unlink may change it.
        const int reason = errno;
        error = std::string(step) + " " + journalFileName + ": " + std::strerror(reason);
        ::unlink(temporary.c_str());
        errno = reason;
        return false;
    };
    ::unlink(temporary.c_str());
    // O_EXCL insists on a new file, which is why a leftover of the same name is unlinked just
    // before.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return fail("creating");
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text; the loop goes on from what was taken and retries
        // after a signal.
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ::close(descriptor);
            return fail("writing");
        }
        done += static_cast<std::size_t>(written);
    }
    // The contents must be on disk before the rename; otherwise a power loss could leave the
    // journal's name on a file without its full text.
    if (::fsync(descriptor) != 0) {
        ::close(descriptor);
        return fail("writing");
    }
    if (::close(descriptor) != 0) {
        return fail("writing");
    }
    if (std::rename(temporary.c_str(), journal.c_str()) != 0) {
        return fail("writing");
    }
    // A journal whose name may not be durable is withdrawn, so that a caller told of failure does
    // not leave a record that a later run would act on.
    if (!syncFolder(folder)) {
        const int reason = errno;
        ::unlink(journal.c_str());
        errno = reason;
        return fail("writing");
    }
    return true;
}

void removeReplacementJournal(const std::filesystem::path& folder)
{
    ::unlink((folder / journalFileName).c_str());
}

void finishInterruptedReplacement(const std::filesystem::path& folder)
{
    // The usual case is that there is no journal, and then nothing in the folder is touched.
    const auto text = readSmallFile(folder / journalFileName);
    if (!text) {
        return;
    }
    const auto entries = parseJournal(folder, *text);
    if (!entries) {
        removeReplacementJournal(folder);
        return;
    }
    // Settled for the whole set before the first rename, because a single entry whose new file is
    // at neither name turns every entry to the way back. Deciding entry by entry could leave a mix
    // of new and previous files.
    bool known = true;
    for (const Replacement& entry : *entries) {
        known = known && (isFile(entry.target, entry) || isFile(entry.temporary, entry));
    }
    for (const Replacement& entry : *entries) {
        if (known) {
            // An entry whose target is the new file already is passed over, which lets a second
            // recovery continue where the first one stopped.
            if (!isFile(entry.target, entry) && std::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
                cannotFinish(folder, "renaming " + entry.temporary.filename().string() + " to "
                                         + entry.target.filename().string());
            }
        } else if (isFile(entry.target, entry)) {
            // Put the previous file back, or remove the new one where there was none.
            if (!entry.kept.empty() && pathExists(entry.kept)) {
                if (std::rename(entry.kept.c_str(), entry.target.c_str()) != 0) {
                    cannotFinish(folder, "renaming " + entry.kept.filename().string() + " to "
                                             + entry.target.filename().string());
                }
            } else if (entry.kept.empty() && ::unlink(entry.target.c_str()) != 0) {
                cannotFinish(folder, "removing " + entry.target.filename().string());
            }
        }
    }
    // The renames are synced before the kept copies and the journal go, since those are what a
    // repeated recovery would need after a power loss.
    syncFoldersOf(*entries);
    for (const Replacement& entry : *entries) {
        ::unlink(entry.temporary.c_str());
        if (!entry.kept.empty()) {
            ::unlink(entry.kept.c_str());
        }
    }
    // Last of the removals: until here a killed recovery still finds its journal and starts over.
    removeReplacementJournal(folder);
    syncFolder(folder);
}

// Names made by temporaryNameFor match here even when a journal still lists them, so
// finishInterruptedReplacement has to run first in a folder.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    if (error) {
        return;
    }
    // Collected first and unlinked after the loop, so the folder does not change while it is being
    // iterated.
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : entries) {
        const auto temporary = temporaryOf(entry.path().filename().string());
        if (!temporary || isRunning(temporary->second)) {
            continue;
        }
        // Without names, every temporary of a process that has ended is wanted.
        bool wanted = names.empty();
        for (const std::string& name : names) {
            wanted = wanted || name == temporary->first;
        }
        if (wanted) {
            stale.push_back(entry.path());
        }
    }
    for (const auto& path : stale) {
        ::unlink(path.c_str());
    }
}

} // namespace eqnet

/*
 * Writes, reads back and carries out a small text record of pending renames, so that an
 * interrupted set of files can be brought forward to the new files or back to the previous ones.
 * Writing goes through journalText into a hidden temporary, which is synced and renamed into
 * place. Recovery goes through readJournal, parseJournal and checkOwnFiles, which throw a Refusal
 * before anything is changed, then through replay, which tells from device and inode numbers what
 * is left to do. Leftovers and then the journal are removed only after replay, so one cut short
 * can run again from the same journal.
 */
#include "storage/ReplacementJournal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "base/FilePlace.h"
#include "base/RunError.h"
#include "storage/OperationTrace.h"
#include "storage/TemporaryNames.h"

namespace eqnet {

namespace {

// parseJournal compares both lines byte for byte. The end line marks a complete text: a journal
// cut short lacks it and is refused.
constexpr std::string_view journalHeader = "eqnet replacement journal 1\n";
constexpr std::string_view journalEnd = "end\n";
// A journal names a handful of files; anything larger is not one.
constexpr std::size_t journalLimit = std::size_t{1} << 20;

// Tabs separate the fields of a line: those, line ends, other control bytes
// and '%' are written as %XX.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up (UTF-8 names) are negative and would pass the
        // test below 0x20; the cast keeps them as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '%') {
            // Room for '%', two hex digits and the closing zero: a tab becomes "%09", and '%'
            // itself "%25".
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
        // The length is tested before from_chars reads two characters: "%4" at the end of the text
        // is refused, and so is "%4x", where parsing stops after one digit.
        if (k + 2 >= text.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        out += static_cast<char>(static_cast<unsigned char>(value));
        k += 2;
    }
    return out;
}

// Gives one field more than there are separators, empty ones included: "a\t\tb" gives "a", "" and
// "b", and an empty line gives one empty field. An entry without a kept name relies on this to
// keep its six fields.
std::vector<std::string_view> split(std::string_view line, char separator)
{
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

// One line per file, in the order of `entries`: the word "file", target, temporary, kept, device
// and inode, divided by tabs. Names are escaped, so a tab or line end within one cannot shift the
// fields that parseEntry counts.
std::string journalText(const std::vector<Replacement>& entries)
{
    std::string text(journalHeader);
    for (const Replacement& entry : entries) {
        text += "file\t" + escaped(entry.target) + '\t' + escaped(entry.temporary) + '\t' + escaped(entry.kept) + '\t'
            + std::to_string(entry.device) + '\t' + std::to_string(entry.inode) + '\n';
    }
    text += journalEnd;
    return text;
}

// Why a journal is not acted on; thrown as one line naming it.
struct Refusal {
    std::string reason;
};

std::uint64_t wholeNumber(std::string_view field)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must fill the whole field: "12x" stops early, while an empty field, a sign or a
    // value beyond 64 bits is an error of from_chars.
    if (error != std::errc() || end != field.data() + field.size()) {
        throw Refusal{"it is not a journal eqnet writes (a file identity \"" + escaped(std::string(field)) + "\")"};
    }
    return value;
}

// A name of the entry: plain, and for the temporary and kept names eqnet's
// own pattern for the target's name.
std::string nameField(std::string_view field)
{
    const auto name = unescaped(field);
    if (!name) {
        throw Refusal{"it is not a journal eqnet writes (\"" + escaped(std::string(field)) + "\")"};
    }
    // Tested after decoding, since "%2F" holds no '/' until it is decoded. Messages escape the
    // name again, so a control byte below 0x20 cannot break their single line.
    if (!isPlainName(*name)) {
        throw Refusal{"it names \"" + escaped(*name) + "\", which is not a plain name of its folder"};
    }
    return *name;
}

Replacement parseEntry(std::string_view line)
{
    const auto fields = split(line, '\t');
    if (fields.size() != 6 || fields[0] != "file") {
        throw Refusal{"it is not a journal eqnet writes (a line \"" + escaped(std::string(line)) + "\")"};
    }
    Replacement entry;
    entry.target = nameField(fields[1]);
    entry.temporary = nameField(fields[2]);
    // An empty kept field is valid and means that there was no previous file; nameField would
    // refuse it, as an empty name is not plain.
    entry.kept = fields[3].empty() ? std::string() : nameField(fields[3]);
    entry.device = wholeNumber(fields[4]);
    entry.inode = wholeNumber(fields[5]);
    // The names are later renamed and unlinked, so they must fit the target and each other: the
    // temporary has to match the pattern for this target without being a kept copy (".old"), and
    // the kept name must be exactly the one derived from that temporary.
    const bool ownTemporary
        = temporaryProcessOf(entry.temporary, entry.target).has_value() && !entry.temporary.ends_with(".old");
    if (!ownTemporary || (!entry.kept.empty() && entry.kept != keptName(entry.temporary))) {
        throw Refusal{"it names \"" + escaped(entry.temporary) + "\" and \"" + escaped(entry.kept)
                      + "\", which are not eqnet's hidden names for " + escaped(entry.target)};
    }
    return entry;
}

std::vector<Replacement> parseJournal(std::string_view text)
{
    if (!text.starts_with(journalHeader) || !text.ends_with(journalEnd)) {
        throw Refusal{"it is not a journal eqnet writes (no header or end line)"};
    }
    text.remove_prefix(journalHeader.size());
    text.remove_suffix(journalEnd.size());
    std::vector<Replacement> entries;
    // The last entry's line end is still there, so split gives an empty last field; empty lines
    // are skipped rather than refused. A journal with no entries gives an empty list.
    for (const std::string_view line : split(text, '\n')) {
        if (!line.empty()) {
            entries.push_back(parseEntry(line));
        }
    }
    return entries;
}

std::string ownerText(const struct stat& status)
{
    return "user " + std::to_string(status.st_uid) + ", not this run's user " + std::to_string(::geteuid());
}

// The journal's text: nothing when there is none; a Refusal for anything
// but a regular file of the running user with a single name.
std::optional<std::string> readJournal(const Folder& folder, const std::string& name)
{
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from waiting
    // for a writer if the name is a FIFO; fstat then judges the very file that was opened.
    const int descriptor = ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw Refusal{errno == ELOOP ? std::string("it is a symbolic link") : std::string(std::strerror(errno))};
    }
    struct stat status { };
    std::string text;
    // Held back rather than thrown at once, so that each refusal below passes the one close of the
    // descriptor.
    std::optional<Refusal> refusal;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        refusal = Refusal{"it is not a regular file"};
    } else if (status.st_uid != ::geteuid()) {
        refusal = Refusal{"it belongs to " + ownerText(status)};
    } else if (status.st_nlink != 1) {
        refusal = Refusal{"it has " + std::to_string(status.st_nlink) + " names (a hard link)"};
    } else if (static_cast<std::uint64_t>(status.st_size) > journalLimit) {
        refusal = Refusal{"it is not a journal eqnet writes (" + std::to_string(status.st_size) + " bytes)"};
    } else {
        text.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        ssize_t got = 1;
        // pread may return less than asked, so reading goes on from `done`. An error or an early
        // end of the file stops the loop; the text is then cut to what was read, and parseJournal
        // refuses it for its missing end line.
        while (done < text.size() && got > 0) {
            got = ::pread(descriptor, text.data() + done, text.size() - done, static_cast<off_t>(done));
            done += got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        text.resize(done);
    }
    ::close(descriptor);
    if (refusal) {
        throw *refusal;
    }
    return text;
}

// `status` has a meaning only while `exists` is true.
struct Found {
    bool exists = false;
    struct stat status { };
};

Found lookUp(const Folder& folder, const std::string& name)
{
    Found found;
    found.exists = folder.entry(name, found.status);
    return found;
}

// A rename within a file system keeps device and inode, so the new file is recognised under its
// temporary name as well as under its target's, whatever its content or times.
bool isNewFile(const Found& found, const Replacement& entry)
{
    return found.exists && found.status.st_dev == entry.device && found.status.st_ino == entry.inode;
}

// Every file the journal would rename or remove is a regular file or a link
// of the running user; checked for all before any is touched.
void checkOwnFiles(const Folder& folder, const std::vector<Replacement>& entries)
{
    for (const Replacement& entry : entries) {
        for (const std::string* name : {&entry.target, &entry.temporary, &entry.kept}) {
            if (name->empty()) {
                continue;
            }
            // Missing files pass, since an interrupted run may already have renamed some. Links
            // are not followed: the owner tested is that of the link itself, which is also what
            // renameat and unlinkat act on.
            const Found found = lookUp(folder, *name);
            if (!found.exists) {
                continue;
            }
            if (!S_ISREG(found.status.st_mode) && !S_ISLNK(found.status.st_mode)) {
                throw Refusal{"its file " + escaped(*name) + " is not a regular file"};
            }
            if (found.status.st_uid != ::geteuid()) {
                throw Refusal{"its file " + escaped(*name) + " belongs to " + ownerText(found.status)};
            }
        }
    }
}

// Turns a Refusal's bare reason into the error the caller sees, with the journal's path in front.
[[noreturn]] void refuse(const Folder& folder, const std::string& journalName, const std::string& reason)
{
    throw FileError(shownPath(folder.path() / journalName).string() + ": " + reason
                    + "; expected a replacement journal of this user's eqnet runs naming files of its folder, or none");
}

[[noreturn]] void cannotFinish(const Folder& folder, const std::string& journalName, const std::string& step)
{
    // Saved first, because building the message may change errno.
    const int reason = errno;
    throw FileError(shownPath(folder.path() / journalName).string()
                    + ": the replacement of an interrupted run's files could not be finished (" + step + ": "
                    + std::strerror(reason) + "); expected a folder this run can write to");
}

void renameIn(const Folder& folder, const std::string& from, const std::string& to, const std::string& journalName)
{
    traceOperation("rename", to);
    if (::renameat(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str()) != 0) {
        cannotFinish(folder, journalName, "renaming " + from + " to " + to);
    }
}

// Forward when every file of the set is known (as its target or under its
// temporary name), else back to the previous files.
void replay(const Folder& folder, const std::vector<Replacement>& entries, const std::string& journalName)
{
    // Decided for the whole set before the first rename, so that the files all go the same way.
    // With new files 11 and 12, if 11 is at its target and 12 still under its temporary name, the
    // set is known and only 12 is renamed; if 12 is in neither place, 11 is taken back.
    bool known = true;
    for (const Replacement& entry : entries) {
        known = known
            && (isNewFile(lookUp(folder, entry.target), entry) || isNewFile(lookUp(folder, entry.temporary), entry));
    }
    for (const Replacement& entry : entries) {
        // Looked up afresh for each entry, which makes a second replay harmless: going forward,
        // targets already new are skipped; going back, targets that are not the new file are left
        // alone.
        const bool targetIsNew = isNewFile(lookUp(folder, entry.target), entry);
        if (known && !targetIsNew) {
            renameIn(folder, entry.temporary, entry.target, journalName);
        } else if (!known && targetIsNew && !entry.kept.empty() && lookUp(folder, entry.kept).exists) {
            // The previous file replaces the new one in a single rename, so the target's name is
            // never absent. Without a kept name there was no previous file, and the branch below
            // removes the new target instead.
            renameIn(folder, entry.kept, entry.target, journalName);
        } else if (!known && targetIsNew && entry.kept.empty()
                   && ::unlinkat(folder.descriptor(), entry.target.c_str(), 0) != 0) {
            cannotFinish(folder, journalName, "removing " + entry.target);
        }
    }
}

} // namespace

std::string journalNameFor(const std::string& firstName)
{
    // "a.dat" gives ".a.dat.eqnet-journal"; a name that already starts with a dot gets no second
    // one.
    return (firstName.starts_with('.') ? "" : ".") + firstName + ".eqnet-journal";
}

bool writeReplacementJournal(const Folder& folder, const std::string& journalName,
                             const std::vector<Replacement>& entries, std::string& error)
{
    // The text is built under a hidden name and renamed only once synced, so the journal's own
    // name never shows a half-written record.
    const std::string temporary = temporaryName(journalName, 0);
    const std::string text = journalText(entries);
    const int at = folder.descriptor();
    auto fail = [&](const char* step) {
        // The cause is read before the message and the unlink can change errno, and put back for
        // the caller.
        const int reason = errno;
        error = std::string(step) + " " + journalName + ": " + std::strerror(reason);
        ::unlinkat(at, temporary.c_str(), 0);
        errno = reason;
        return false;
    };
    ::unlinkat(at, temporary.c_str(), 0);
    // O_EXCL insists on making the file here: an entry already under the name, even a link, makes
    // the open fail instead of being written through.
    const int descriptor = ::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return fail("creating");
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text: if 100 of 300 bytes were taken, the next call
        // starts at byte 100. An interrupted call is simply repeated.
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
    if (!syncFileToDisk(descriptor, journalName)) {
        ::close(descriptor);
        return fail("writing");
    }
    if (::close(descriptor) != 0) {
        return fail("writing");
    }
    traceOperation("rename", journalName);
    if (::renameat(at, temporary.c_str(), at, journalName.c_str()) != 0) {
        return fail("writing");
    }
    // The rename itself lasts only once the folder is synced. If that fails, the journal is taken
    // away again, as the caller is told that none was written.
    if (!folder.sync()) {
        const int reason = errno;
        ::unlinkat(at, journalName.c_str(), 0);
        errno = reason;
        return fail("writing");
    }
    return true;
}

// Does not sync the folder; finishInterruptedReplacement does so itself after the call.
void removeReplacementJournal(const Folder& folder, const std::string& journalName)
{
    traceOperation("remove", journalName);
    ::unlinkat(folder.descriptor(), journalName.c_str(), 0);
}

// Takes no lock, so the caller must keep other runs off the set meanwhile. Without a journal it
// returns at once.
void finishInterruptedReplacement(const Folder& folder, const std::string& journalName)
{
    std::vector<Replacement> entries;
    // All checks lie inside the try and change nothing. replay stays outside: its failures are
    // already FileErrors, and they leave the journal in place for another attempt.
    try {
        const auto text = readJournal(folder, journalName);
        if (!text) {
            return;
        }
        entries = parseJournal(*text);
        checkOwnFiles(folder, entries);
    } catch (const Refusal& refusal) {
        refuse(folder, journalName, refusal.reason);
    }
    replay(folder, entries, journalName);
    // Synced while the kept copies and the journal still exist, as a crash that lost the renames
    // would need them again.
    folder.sync();
    for (const Replacement& entry : entries) {
        ::unlinkat(folder.descriptor(), entry.temporary.c_str(), 0);
        if (!entry.kept.empty()) {
            ::unlinkat(folder.descriptor(), entry.kept.c_str(), 0);
        }
    }
    // Last of the removals: after a crash before this point the journal is still found, and
    // replaying it with the targets settled renames nothing.
    removeReplacementJournal(folder, journalName);
    folder.sync();
}

void removeStaleTemporaries(const Folder& folder, const std::vector<std::string>& names)
{
    // Opens the folder anew rather than using its descriptor, because closedir closes what
    // fdopendir was given, and a duplicate would share its reading position.
    const int listing = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listing < 0 ? nullptr : ::fdopendir(listing);
    // A folder that cannot be listed is left as it is, without an error. If only fdopendir failed,
    // the descriptor is still ours to close.
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    // Collected first and removed after the listing is closed, since readdir need not give
    // consistent results for entries removed while it runs.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string entryName = entry->d_name;
        for (const std::string& name : names) {
            const auto process = temporaryProcessOf(entryName, name);
            struct stat status { };
            if (process && !processRuns(*process) && folder.entry(entryName, status) && status.st_uid == ::geteuid()
                && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
                stale.push_back(entryName);
                // One matching name is enough; going on could list the entry twice.
                break;
            }
        }
    }
    ::closedir(entries);
    for (const std::string& name : stale) {
        ::unlinkat(folder.descriptor(), name.c_str(), 0);
    }
}

} // namespace eqnet

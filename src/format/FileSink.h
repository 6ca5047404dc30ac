#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace eqnet {

// Where the writers of this folder put the files they make, one after the
// other: the caller decides how they reach the disk (the driver's atomic
// file set, or memory in tests). Each call returns false on failure and
// leaves the reason in lastError().
class FileSink {
public:
    FileSink() = default;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    virtual ~FileSink() = default;

    // Starts the next file.
    virtual bool open(const std::filesystem::path& target) = 0;
    // The text of the file opened last: append to it, then call written().
    virtual std::string& text() = 0;
    // May hand the text appended so far on to the file.
    virtual bool written() = 0;
    // Adds a block of text to the file opened last: the same as appending
    // it to text() and calling written(), without the copy where the sink
    // can hand it on as it is.
    virtual bool write(std::string_view block)
    {
        text() += block;
        return written();
    }
    // Ends the file opened last.
    virtual bool close() = 0;
    virtual const std::string& lastError() const = 0;

    // Files written at the same time, each from its own thread, where the
    // sink can do that: openTogether() makes the next files (as open()
    // would, in this order) and returns the position of the first that
    // cannot be made (the count of them if all are made); then
    // writeTo(k, block) adds a block to the k-th of them, from one thread at
    // a time for each k, and closeTogether() ends them all. Any other call
    // waits until then.
    virtual bool writesTogether() const { return false; }
    virtual std::size_t openTogether(std::span<const std::filesystem::path>) { return 0; }
    virtual bool writeTo(std::size_t, std::string_view) { return false; }
    virtual bool closeTogether() { return false; }
};

} // namespace eqnet

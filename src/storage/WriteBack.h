#pragma once

#include <cstddef>
#include <cstdint>

namespace eqnet {

// Starts the kernel's write-back of a file while the file is being written,
// so that the sync before it replaces its target finds little left to do.
// Every `step` bytes appended are handed to the disk without waiting; the part
// more than `window` bytes behind the end is waited for, which keeps the
// file's pages not yet on the disk bounded. Where the file or the system
// cannot do this (a pipe, a system without the call), the file is written
// as before and only the final sync puts it on the disk.
class WriteBack {
public:
    static constexpr std::uint64_t defaultStep = std::uint64_t{8} << 20;
    static constexpr std::uint64_t defaultWindow = std::uint64_t{64} << 20;

    explicit WriteBack(int file, std::uint64_t stepBytes = defaultStep, std::uint64_t windowBytes = defaultWindow)
        : descriptor(file), step(stepBytes), window(windowBytes)
    {
    }

    // Counts `size` more bytes written at the end of the file. False, with
    // errno, if the kernel reports an error of the file (EIO, ENOSPC...).
    bool wrote(std::size_t size);
    // Starts the write-back of the whole rest without waiting: for a file
    // complete but synced only later.
    bool startRest();
    // False once the file turned out not to support it.
    bool active() const { return supported; }

private:
    bool syncRange(std::uint64_t begin, std::uint64_t end, unsigned flags);

    int descriptor;
    std::uint64_t step;
    std::uint64_t window;
    std::uint64_t written = 0;
    std::uint64_t started = 0; // write-back started for [0, started)
    std::uint64_t waited = 0; // write-back finished for [0, waited)
    bool supported = true;
};

} // namespace eqnet

#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace eqnet {

// A failure the user must see: one console line, then the run ends with
// status 1. The message is the whole line. A failure with a file may add
// where it was and why, for a second line on standard error ("NAME in
// FOLDER: REASON", see FilePlace.h), so the console line can stay as users
// know it.
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& line) : std::runtime_error(line) { }
    RunError(const std::string& line, std::string placeLine) : std::runtime_error(line), place(std::move(placeLine)) { }

    // The line for standard error; empty when there is none.
    const std::string& where() const { return place; }

private:
    std::string place;
};

// A RunError about a file that cannot be opened, read or written, rather
// than about what a file or a table holds; callers that tell the two apart
// (the Python module) catch it first.
class FileError : public RunError {
public:
    using RunError::RunError;
};

} // namespace eqnet

#pragma once

#include <stdexcept>
#include <string>

namespace eqnet {

// A failure the user must see: one console line, then the run ends with
// status 1. The message is the whole line.
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& line) : std::runtime_error(line) {}
};

// A RunError about a file that cannot be opened, read or written, rather
// than about what a file or a table holds; callers that tell the two apart
// (the Python module) catch it first.
class FileError : public RunError {
public:
    using RunError::RunError;
};

} // namespace eqnet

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

} // namespace eqnet

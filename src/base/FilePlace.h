#pragma once

#include <filesystem>
#include <string>

namespace eqnet {

// A path as an absolute, normalised one, for messages that must say where a
// file is (the path as given when the working folder cannot be found).
std::filesystem::path shownPath(const std::filesystem::path& path);

// "NAME in FOLDER: REASON", the file's name, the absolute folder it is in and
// the system's text for the error number: the line that tells a user which
// file a failure was about and where to look.
std::string placeAndReason(const std::filesystem::path& path, int errorNumber);

} // namespace eqnet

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

// What a file of this mode (st_mode) is, for a message: "a regular file",
// "a folder", "a symbolic link", "a FIFO (named pipe)", "a socket", ...
std::string kindOfFile(unsigned mode);

// What a path names when that is neither a regular file nor absent, for a
// message ("a folder", "a FIFO (named pipe)", "a character device", ...,
// "a symbolic link to a socket"); empty for a regular file, a link to one,
// a dangling link or no file.
std::string nonRegularKind(const std::filesystem::path& path);

} // namespace eqnet

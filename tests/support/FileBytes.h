#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace eqnet::testing {

// The whole content of a file (empty if it cannot be read).
inline std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces a file with exactly these bytes.
inline void writeFileBytes(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace eqnet::testing

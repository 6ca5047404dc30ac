#pragma once

namespace eqnet {

// The version line of the banner and of --version.
inline constexpr const char* versionLine = "Version: 001 - Work in Progress";

// The project's version, as CMake's project() and the Python module give it.
inline constexpr const char* projectVersion = EQNET_PROJECT_VERSION;

} // namespace eqnet

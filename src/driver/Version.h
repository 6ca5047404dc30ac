#pragma once

namespace eqnet {

// The version line of the banner and of --version.
inline constexpr const char* versionLine = "Version: 001 - Work in Progress";

} // namespace eqnet

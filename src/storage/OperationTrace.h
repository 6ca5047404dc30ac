#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace eqnet {

// A seam for tests: when a recorder is set, the storage layer reports each
// step that orders its writes on the disk ("sync file", "sync folder",
// "rename", "write journal", ...) with the name it concerns, so a test can
// check that every file is synced before it replaces its target. Without a
// recorder (the programs never set one) it costs one test of a pointer.
// Syncs an open file to the disk (fsync), reported as "sync file"; false
// (errno set) if that failed.
bool syncFileToDisk(int descriptor, const std::string& name);

using OperationRecorder = std::function<void(std::string_view step, const std::string& name)>;
void setOperationRecorder(OperationRecorder recorder);
void traceOperation(std::string_view step, const std::string& name);

} // namespace eqnet

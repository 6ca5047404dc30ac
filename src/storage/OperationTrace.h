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
using OperationRecorder = std::function<void(std::string_view step, const std::string& name)>;
void setOperationRecorder(OperationRecorder recorder);
void traceOperation(std::string_view step, const std::string& name);

} // namespace eqnet

/*
 * Reports storage steps to one process-wide recorder, a function-local static that stays empty
 * until set; a sync is reported before fsync runs, so a failing one is reported too.
 */
#include "storage/OperationTrace.h"

#include <unistd.h>

namespace eqnet {

namespace {

OperationRecorder& recorder()
{
    static OperationRecorder current;
    return current;
}

} // namespace

void setOperationRecorder(OperationRecorder next)
{
    recorder() = std::move(next);
}

void traceOperation(std::string_view step, const std::string& name)
{
    if (recorder()) {
        recorder()(step, name);
    }
}

bool syncFileToDisk(int descriptor, const std::string& name)
{
    traceOperation("sync file", name);
    return ::fsync(descriptor) == 0;
}

} // namespace eqnet

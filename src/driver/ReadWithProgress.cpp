/*
 * Claims a network's files for reading, then reads them while an observer passes progress on.
 */
#include "driver/ReadWithProgress.h"

#include "driver/Progress.h"
#include "format/NetworkReader.h"
#include "storage/Transaction.h"

namespace eqnet {

Network readNetworkShowingProgress(const std::filesystem::path& prefix, const NetworkReadOptions& options)
{
    const auto paths = networkFilePaths(prefix);
    const ReadClaim reading({paths.begin(), paths.end()});
    const auto display = terminalProgress();
    // Keeps a bare pointer, null without a terminal, so the display must outlive it.
    DisplayObserver observer(display.get());
    return readNetworkFiles(prefix, observer, options);
}

} // namespace eqnet

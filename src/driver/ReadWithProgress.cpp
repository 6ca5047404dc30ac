#include "driver/ReadWithProgress.h"

#include "driver/Progress.h"
#include "format/NetworkReader.h"

namespace eqnet {

Network readNetworkShowingProgress(const std::filesystem::path& prefix)
{
    const auto display = terminalProgress();
    DisplayObserver observer(display.get());
    return readNetworkFiles(prefix, observer);
}

} // namespace eqnet

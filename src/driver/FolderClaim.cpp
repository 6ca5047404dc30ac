#include "driver/FolderClaim.h"

namespace eqnet {

std::filesystem::path outputFolderOf(const CommandLineOptions& options)
{
    const std::filesystem::path folder = (options.folder / options.prefix).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::unique_ptr<FolderLock> claimOutputFolder(const CommandLineOptions& options)
{
    return std::make_unique<FolderLock>(outputFolderOf(options));
}

} // namespace eqnet

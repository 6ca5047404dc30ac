/*
 * Works out the folder a run writes to and prepares it. The lock is taken before the two clean-up
 * steps, because both change files there.
 */
#include "driver/FolderClaim.h"

#include "driver/ReplacementJournal.h"

namespace eqnet {

std::filesystem::path outputFolderOf(const CommandLineOptions& options)
{
    // A prefix may name folders too: folder "out" with prefix "a/net" gives "out/a".
    const std::filesystem::path folder = (options.folder / options.prefix).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::unique_ptr<FolderLock> claimOutputFolder(const CommandLineOptions& options)
{
    const std::filesystem::path folder = outputFolderOf(options);
    auto lock = std::make_unique<FolderLock>(folder);
    finishInterruptedReplacement(folder);
    removeStaleTemporaries(folder);
    // The JSON report may go to another folder, which no lock guards: there
    // only its own temporaries are removed.
    if (options.reportJsonPath && *options.reportJsonPath != "-") {
        // An absolute report path replaces options.folder in this join.
        const std::filesystem::path report = options.folder / *options.reportJsonPath;
        const std::filesystem::path reportFolder = report.parent_path().empty() ? "." : report.parent_path();
        // Compares the spelling, without resolving links: "out/./a" equals "out/a".
        if (reportFolder.lexically_normal() != folder.lexically_normal()) {
            removeStaleTemporaries(reportFolder, {report.filename().string()});
        }
    }
    return lock;
}

} // namespace eqnet

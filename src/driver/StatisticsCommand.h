#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "input/Statistics.h"

namespace eqnet {

class ProgressDisplay;
class WriteTransaction;

// eqnet statistics PREFIX [--pores N] [--seed S] [--out DIR]
// eqnet statistics --from DIR [--pores N] [--seed S] [--out DIR]
struct StatisticsCommandOptions {
    bool showHelp = false;
    // The source: a four-file network (PREFIX_node1.dat, ...) or a folder
    // with "default.dat", "PoreData.txt" and "throatData.txt"; exactly one.
    std::optional<std::filesystem::path> networkPrefix;
    std::optional<std::filesystem::path> fromFolder;
    // Resample to this many pores (at least 1); without it the rows are the
    // source's own, in its order.
    std::optional<int> pores;
    // Seed of the resampling draw; without it one comes from the random
    // device and is printed.
    std::optional<std::uint32_t> seed;
    // Existing folder the three files are written into.
    std::filesystem::path outFolder{"."};
};

// What parsing the arguments after "statistics" gave: the options, or a
// one-line reason and the exit status for it (2 for a usage error).
struct StatisticsCommandLine {
    std::optional<StatisticsCommandOptions> options;
    std::string error;
    int exitStatus = 0;
};

StatisticsCommandLine parseStatisticsCommandLine(int argc, const char* const* argv);

std::string statisticsUsageText();

// Writes "default.dat", "PoreData.txt" and "throatData.txt" into an existing
// folder, replacing all three together or none. A failure is a RunError and
// leaves the old files as they were. A display, if given, shows the share
// of the rows written.
void writeStatisticsFiles(const Statistics& statistics, const std::filesystem::path& folder,
                          ProgressDisplay* display = nullptr);
// The same through a transaction that has claimed the three files already.
void writeStatisticsFiles(const Statistics& statistics, const std::filesystem::path& folder, WriteTransaction& files,
                          ProgressDisplay* display = nullptr);

// The whole command: reads the source, resamples it if asked, writes the
// three files and prints the summary of the sample and of what was written
// (pores, throats, box, mean coordination, porosity, the seed used).
// Returns 0, or 1 after a failure, reported as one line on `out`, with
// nothing written.
int runStatisticsCommand(const StatisticsCommandOptions& options, std::ostream& out);

} // namespace eqnet

#include "driver/CompareCommand.h"
#include "driver/OutOfMemory.h"

#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/FailLine.h"
#include "driver/JsonOutput.h"
#include "driver/NearestOption.h"
#include "driver/ReadWithProgress.h"
#include "driver/SubcommandArguments.h"
#include "format/NetworkPrefix.h"
#include "format/NetworkReader.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "input/StatisticsFolder.h"
#include "network/SampleStatistics.h"
#include "report/NetworkComparison.h"
#include "storage/Transaction.h"

namespace eqnet {

namespace {

constexpr const char* compareUsageLine = "usage: eqnet compare A B [--json FILE] [--help]";

// A folder with statistics files and no network is read as statistics;
// anything else names a network.
bool isStatisticsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error) && networksInFolder(path).empty()
        && std::filesystem::exists(path / parameterFileName, error);
}

ComparedSample readSide(const std::filesystem::path& path)
{
    if (isStatisticsFolder(path)) {
        const ReadClaim reading(
            {path / parameterFileName, path / poreStatisticsFileName, path / throatStatisticsFileName});
        return compareFigures(readStatisticsFolder(path), "statistics in \"" + path.string() + "\"");
    }
    const std::filesystem::path prefix = networkPrefixOf(path);
    return compareFigures(sampleStatistics(readNetworkShowingProgress(prefix)), "network \"" + prefix.string() + "\"");
}

// The network prefixes among the two sides, for the JSON target check.
std::vector<std::filesystem::path> networkSides(const CompareCommandOptions& options)
{
    std::vector<std::filesystem::path> prefixes;
    for (const auto& side : {options.first, options.second}) {
        if (!isStatisticsFolder(side)) {
            prefixes.push_back(networkPrefixOf(side));
        }
    }
    return prefixes;
}

} // namespace

std::string compareUsageText()
{
    return std::string(compareUsageLine)
        + "\n"
          "Prints two networks side by side, with B's relative difference from A: the pore and throat\n"
          "counts, the porosity, the mean coordination number and the share of pores with each\n"
          "coordination number, and the deciles of the pore radius, throat radius, throat length and\n"
          "throat shape factor. A and B are each a network prefix (PREFIX_node1.dat ...), a folder that\n"
          "holds one network, one of a network's four files, or a folder with the statistics files\n"
          "default.dat, PoreData.txt and throatData.txt and no network.\n"
          "  --json FILE   also write the figures to FILE as JSON\n"
          "  --help        show this text\n";
}

std::optional<CompareCommandOptions> parseCompareCommandLine(int argc, const char* const* argv, std::string& error)
{
    CompareCommandOptions options;
    std::vector<std::filesystem::path> sides;
    auto usageError = [&](const std::string& reason) {
        error = "eqnet compare: " + reason + "; " + compareUsageLine;
        return std::nullopt;
    };
    for (int k = 0; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (isOption(argument, "--json")) {
            const auto value = optionValue(argc, argv, k, "--json");
            if (!value || value->empty() || value->starts_with("--")) {
                return usageError("--json needs a value: a file name");
            }
            options.jsonPath = std::filesystem::path(*value);
        } else if (argument.starts_with("-") && argument.size() > 1) {
            return usageError("unknown option \"" + std::string(argument) + "\""
                              + nearestOptionHint(argument, {"--json", "--help"}));
        } else if (argument.empty()) {
            return usageError("an empty name; expected a network or a statistics folder");
        } else if (sides.size() == 2) {
            return usageError("two networks to compare, not also \"" + std::string(argument) + "\"");
        } else {
            sides.emplace_back(argument);
        }
    }
    if (options.showHelp) {
        return options;
    }
    if (sides.size() != 2) {
        return usageError("give two networks to compare, A and B");
    }
    options.first = sides[0];
    options.second = sides[1];
    return options;
}

int runCompareCommand(const CompareCommandOptions& options, std::ostream& out)
{
    try {
        if (options.jsonPath) {
            // Two statistics folders have no network files to spare; the
            // other checks are the same.
            auto prefixes = networkSides(options);
            if (prefixes.empty()) {
                prefixes.push_back(options.first);
            }
            for (const auto& prefix : prefixes) {
                checkFigureTarget(*options.jsonPath, prefix, "--json", "the figures");
            }
        }
        const ComparedSample a = readSide(options.first);
        const ComparedSample b = readSide(options.second);
        if (options.jsonPath) {
            writeJson(*options.jsonPath, formatComparisonJson(a, b));
        }
        out << formatComparison(a, b) << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (...) {
        rethrowUnlessOutOfMemory();
        return fail(out, "not enough memory for the two networks; expected networks that fit in memory");
    }
    return 0;
}

} // namespace eqnet

/*
 * Compares two samples, each read from a network's files or from a folder of statistics files.
 * parseCompareCommandLine collects the two names, and runCompareCommand reads them one after the
 * other through readSide, which brings both kinds to the same ComparedSample figures. Those
 * figures feed the JSON file and the printed table alike. isStatisticsFolder decides the kind of a
 * side for the reading and for the check of the JSON target, so the two agree.
 */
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
#include "driver/OptionParser.h"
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
    // The error_code overloads make a path that is missing or cannot be examined count as false
    // instead of throwing; the code itself is not looked at. The folder test comes first, so
    // networksInFolder is called for folders only. A folder with both a network and default.dat
    // counts as a network.
    std::error_code error;
    return std::filesystem::is_directory(path, error) && networksInFolder(path).empty()
        && std::filesystem::exists(path / parameterFileName, error);
}

ComparedSample readSide(const std::filesystem::path& path)
{
    if (isStatisticsFolder(path)) {
        // A named object, so the claim on the three files lasts until the return value has been
        // built, that is, over the whole reading. An unnamed temporary would give it up at the end
        // of this statement.
        const ReadClaim reading(
            {path / parameterFileName, path / poreStatisticsFileName, path / throatStatisticsFileName});
        return compareFigures(readStatisticsFolder(path), "statistics in \"" + path.string() + "\"");
    }
    // Brings a prefix, a folder or one of the four files to the one form the reader takes; the
    // label in the output shows this prefix, not the words typed.
    const std::filesystem::path prefix = networkPrefixOf(path);
    return compareFigures(sampleStatistics(readNetworkShowingProgress(prefix)), "network \"" + prefix.string() + "\"");
}

// The network prefixes among the two sides, for the JSON target check.
std::vector<std::filesystem::path> networkSides(const CompareCommandOptions& options)
{
    // Holds none, one or two prefixes, as statistics folders are left out.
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
    OptionParser parser(OptionParser::Words::wordByWord);
    parser.value("--json", needsValue("--json", "a file name"), [&](const std::string& text) {
        if (!isFileArgument(text)) {
            throw UsageError{needsValue("--json", "a file name")};
        }
        options.jsonPath = std::filesystem::path(text);
    });
    parser.flag("--help", options.showHelp, "-h");
    parser.otherWords([&](const std::string& word) {
        // A lone "-" is one character long and passes as a name; "-x" is refused as an unknown
        // option.
        if (word.starts_with("-") && word.size() > 1) {
            throw UsageError{unknownReason("option", word, parser)};
        }
        if (word.empty()) {
            throw UsageError{"an empty name; expected a network or a statistics folder"};
        }
        // Refused at the third name, so that the reason can quote the word that is too many.
        if (sides.size() == 2) {
            throw UsageError{"two networks to compare, not also \"" + word + "\""};
        }
        sides.emplace_back(word);
    });
    parser.afterWords([&] {
        // The number of names can be judged only once all words are in; with --help it does not
        // matter.
        if (!options.showHelp && sides.size() != 2) {
            throw UsageError{"give two networks to compare, A and B"};
        }
    });
    if (!parser.parse(argc, argv, "eqnet compare", compareUsageLine, error)) {
        return std::nullopt;
    }
    // The indexing relies on the check above having found exactly two names. With --help there may
    // be fewer, so the sides are left empty.
    if (!options.showHelp) {
        options.first = sides[0];
        options.second = sides[1];
    }
    return options;
}

int runCompareCommand(const CompareCommandOptions& options, std::ostream& out)
{
    try {
        // The target is checked before anything is read, so an unsuitable --json file is reported
        // without first loading two networks that may be large.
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
        // Written before the table is printed: if the file fails, the output holds the error line
        // and no comparison that looks like success.
        if (options.jsonPath) {
            writeJson(*options.jsonPath, formatComparisonJson(a, b));
        }
        out << formatComparison(a, b) << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (...) {
        // Has to be called inside the handler, since it looks at the exception being handled.
        // Anything but a lack of memory goes on to the caller, so the message below fits whatever
        // reaches it.
        rethrowUnlessOutOfMemory();
        return fail(out, "not enough memory for the two networks; expected networks that fit in memory");
    }
    return 0;
}

} // namespace eqnet

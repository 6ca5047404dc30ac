/*
 * Makes a set of statistics files from a pore network or from existing statistics files, with the
 * sample's own rows or with rows drawn from it. Parsing fills the options through callbacks and
 * checks them together after the last word. A run then checks the output folder, claims the
 * targets, reads the source, draws if a pore count was given, writes, commits and prints the
 * summary. One WriteTransaction lives from the claim to the commit, and the reading side is told
 * of it, so the source may be the very folder that gets replaced. Refused words leave as
 * UsageError, failures of the run as RunError.
 */
#include "driver/StatisticsCommand.h"
#include "driver/OutOfMemory.h"

#include <array>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/FailLine.h"
#include "driver/OptionParser.h"
#include "driver/Progress.h"
#include "driver/ReadWithProgress.h"
#include "format/NetworkPrefix.h"
#include "format/NetworkReader.h"
#include "format/NumberFormat.h"
#include "format/StatisticsWriter.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "input/StatisticsFolder.h"
#include "network/ResampleStatistics.h"
#include "network/SampleStatistics.h"
#include "random/DeviceSeed.h"
#include "report/LabelledLine.h"
#include "storage/OutputTargets.h"
#include "storage/Transaction.h"

namespace eqnet {

namespace {

constexpr const char* usageLine = "usage: eqnet statistics (PREFIX | --from DIR) [--pores N] [--seed S] [--out DIR]";

// ---- command line ----

void addOptions(OptionParser& parser, StatisticsCommandOptions& options)
{
    // The callbacks hold `options` by reference and run during parse(), so the struct must outlive
    // the parser's work.
    parser.value("--from", needsValue("--from", "a folder"),
                 [&](const std::string& text) { options.fromFolder = folderValue("--from", text); });
    parser.value("--pores", needsValue("--pores", wholeNumberText(poreCountRange)), [&](const std::string& text) {
        // wholeValue refuses a number outside the range before the cast, so poreCountRange has to
        // stay within int for the cast to keep the value.
        options.pores = static_cast<int>(wholeValue("--pores", text, poreCountRange));
    });
    parser.value("--seed", needsValue("--seed", wholeNumberText(seedRange)), [&](const std::string& text) {
        options.seed = static_cast<std::uint32_t>(wholeValue("--seed", text, seedRange));
    });
    parser.value("--out", needsValue("--out", "a folder"),
                 [&](const std::string& text) { options.outFolder = folderValue("--out", text); });
    parser.flag("--help", options.showHelp, "-h");
}

// Exactly one source; a seed only for a draw.
void checkSource(const StatisticsCommandOptions& options)
{
    if (options.networkPrefix && options.fromFolder) {
        throw UsageError{"give a network PREFIX or --from DIR, not both"};
    }
    if (!options.networkPrefix && !options.fromFolder) {
        throw UsageError{"give a network PREFIX or --from DIR"};
    }
    // Presence counts, not the value: "--seed 0" without --pores is refused as well.
    if (options.seed && !options.pores) {
        throw UsageError{"--seed needs --pores (without --pores the rows are the sample's own, nothing is drawn)"};
    }
}

// ---- sources ----

// The statistics set; default.dat first, which names its lock.
const std::array<const char*, 4> outputNames{parameterFileName, poreStatisticsFileName, throatStatisticsFileName,
                                             throatEndsFileName};

// Keeps the order of outputNames, so default.dat leads in the claims on a source folder and on an
// output folder alike. The list names all four files, also when a run has no throat places to read
// or write.
std::vector<std::filesystem::path> statisticsPaths(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> paths;
    for (const char* name : outputNames) {
        paths.push_back(folder / name);
    }
    return paths;
}

Statistics statisticsOfNetwork(const std::filesystem::path& prefix)
{
    return sampleStatistics(readNetworkShowingProgress(prefix));
}

// Read under the source's shared lock, unless `output` replaces the source itself.
Statistics readSource(const StatisticsCommandOptions& options, const WriteTransaction& output)
{
    // The claim is a local object, held until the returned statistics are complete; releasing it
    // earlier would let the files change halfway through the read.
    if (options.networkPrefix) {
        const auto paths = networkFilePaths(*options.networkPrefix);
        const ReadClaim reading({paths.begin(), paths.end()}, &output);
        return statisticsOfNetwork(*options.networkPrefix);
    }
    // With an error_code the test does not throw: a missing path, a plain file and a path that
    // cannot be examined all give false and end in the RunError below, not in a filesystem_error
    // that the command does not report.
    std::error_code error;
    if (!std::filesystem::is_directory(*options.fromFolder, error)) {
        throw RunError(
            "statistics folder \"" + shownName(*options.fromFolder)
            + "\" does not exist; expected a folder with default.dat, PoreData.txt and throatData.txt (--from)");
    }
    const ReadClaim reading(statisticsPaths(*options.fromFolder), &output);
    return readStatisticsFolder(*options.fromFolder);
}

// Names the source for the summary and for the out-of-memory line. It needs one of the two
// optionals set: without a prefix it dereferences fromFolder, which checkSource has made sure of
// for a parsed command line.
std::string sourceName(const StatisticsCommandOptions& options)
{
    if (options.networkPrefix) {
        return "network \"" + shownName(*options.networkPrefix) + "\"";
    }
    return "statistics in \"" + shownName(*options.fromFolder) + "\"";
}

// ---- output ----

// Before anything is read or written: the folder exists, and no target is
// a folder or other non-file (its rename would fail after the others).
void checkOutputFolder(const std::filesystem::path& folder)
{
    // The status is fetched once and asked twice, so a missing folder and a path that is something
    // else get their own messages. The error_code keeps a failed query from throwing past the
    // RunError.
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status)) {
        throw RunError("output folder \"" + folder.string() + "\" does not exist; expected an existing folder (--out)");
    }
    if (!std::filesystem::is_directory(status)) {
        throw RunError("output folder \"" + folder.string()
                       + "\" is not a folder; expected an existing folder (--out)");
    }
    // A missing target is fine, since the commit creates it. The loop covers all four names, even
    // if throatEnds.txt turns out not to be written, because the statistics are not known yet at
    // this point.
    for (const char* name : outputNames) {
        const auto target = std::filesystem::status(folder / name, error);
        if (std::filesystem::exists(target) && !std::filesystem::is_regular_file(target)) {
            throw RunError("\"" + (folder / name).string() + "\" exists and is not a file; expected a file to replace");
        }
        refuseNonRegularTarget(folder / name, "\"" + (folder / name).string() + "\"");
    }
}

// Statistics without the places of their throat rows must not be written
// beside a "throatEnds.txt" of other statistics, which a run would read as
// theirs.
void refuseStaleThroatEnds(const Statistics& written, const std::filesystem::path& folder)
{
    // Of the four combinations just one is refused. Statistics with throat places replace the old
    // file, and a folder without the file has nothing to mismatch. An example of the refused case
    // is a network-less sample without places going into a folder where an earlier run left its
    // throatEnds.txt.
    if (!hasThroatEnds(written) && hasThroatEndStatistics(folder)) {
        throw RunError("\"" + (folder / throatEndsFileName).string()
                       + "\" belongs to other statistics and these have no throat places to replace it; expected "
                         "it removed, or another folder (--out)");
    }
}

// Takes the reason from the transaction's last error, so call it right where a step has failed,
// before the transaction is used for anything else.
[[noreturn]] void failWriting(const WriteTransaction& files, const std::filesystem::path& folder)
{
    throw RunError("writing the statistics files into \"" + folder.string() + "\" failed (" + files.lastError() + ")");
}

// After this, text() collects the contents of the file named here; the callers therefore open a
// file and append all of it before they open the next.
void openFile(WriteTransaction& files, const std::filesystem::path& folder, const char* name)
{
    if (!files.open(folder / name)) {
        failWriting(files, folder);
    }
}

// The share of the rows written, on a terminal's progress line.
struct RowProgress {
    // Null when no progress is to be shown; the rows are still counted.
    ProgressDisplay* display = nullptr;
    std::size_t done = 0;
    // Rows of all the tables together, so the share climbs once through the whole write and does
    // not start again at each file.
    std::size_t total = 0;

    void advance()
    {
        // Counting before the test keeps 0 from passing it, and total is at least 4096 by the time
        // of a division. With 10000 rows the display gets 0.4096 and 0.8192; a set of fewer than
        // 4096 rows shows nothing.
        ++done;
        // Every 4096 rows: the display throttles itself, the clock is not free.
        if (display != nullptr && done % 4096 == 0) {
            display->update("writing the statistics files", static_cast<double>(done) / static_cast<double>(total));
        }
    }
};

// One loop for the three kinds of rows; `append` turns a row into text at the end of the
// transaction's buffer. The write state is asked after every row, so a failed write ends the table
// there and not after the remaining rows have been formatted for nothing.
template <typename Row, typename Append>
void writeRows(WriteTransaction& files, const std::filesystem::path& folder, const std::vector<Row>& rows,
               Append append, RowProgress& progress)
{
    for (const Row& row : rows) {
        append(files.text(), row);
        if (!files.written()) {
            failWriting(files, folder);
        }
        progress.advance();
    }
}

// ---- summary ----

constexpr std::size_t labelWidth = 22; // "  " and a label, then the value

// Fixes the width, so the values of the sample and of the written set stand in one column.
void appendFigure(std::string& out, const char* label, const std::string& value)
{
    appendLabelledLine(out, label, value, labelWidth);
}

// Called once for the sample and once for the written set, which makes the two blocks comparable
// line by line. `poreNote` follows the pore count and is empty for the sample.
void appendFigures(std::string& out, const Statistics& statistics, const std::string& poreNote)
{
    const std::optional<double> mean = meanCoordination(statistics);
    appendFigure(out, "pores", std::to_string(statistics.pores.size()) + poreNote);
    appendFigure(out, "throats", std::to_string(statistics.throats.size()));
    appendFigure(out, "box",
                 formatConsoleDouble(statistics.lengthX) + " m x " + formatConsoleDouble(statistics.lengthY) + " m x "
                     + formatConsoleDouble(statistics.lengthZ) + " m");
    // The mean is an optional: when there is none the line says so, where dereferencing it would
    // be undefined.
    appendFigure(out, "mean coordination", mean ? formatConsoleDouble(*mean) : std::string("none"));
    appendFigure(out, "porosity", formatConsoleDouble(porosity(statistics)));
}

// `seed` also tells whether rows were drawn: it is set exactly when --pores was given, and picks
// the note behind the pore count.
std::string summary(const StatisticsCommandOptions& options, const Statistics& sample, const Statistics& written,
                    const std::optional<std::uint32_t>& seed)
{
    std::string out = "Sample: " + sourceName(options) + "\n";
    appendFigures(out, sample, "");
    // The same condition decides in writeStatisticsFiles whether throatEnds.txt is written; change
    // both together, or the summary names a file that was not made.
    if (hasThroatEnds(written)) {
        out += "Wrote " + std::string(parameterFileName) + ", " + poreStatisticsFileName + ", "
            + throatStatisticsFileName + " and " + throatEndsFileName + " into \"" + options.outFolder.string()
            + "\"\n";
    } else {
        out += "Wrote " + std::string(parameterFileName) + ", " + poreStatisticsFileName + " and "
            + throatStatisticsFileName + " into \"" + options.outFolder.string() + "\"\n";
    }
    appendFigures(out, written, seed ? " (drawn with replacement from the sample's rows)" : " (the sample's own rows)");
    // The seed that was used, also when it came from the device, so that such a draw can be
    // repeated.
    if (seed) {
        appendFigure(out, "seed",
                     std::to_string(*seed) + " (--seed " + std::to_string(*seed) + " draws the same files)");
    }
    return out;
}

} // namespace

// The callbacks refer to the local options and parser, so everything has to be registered and
// parsed before this returns. A refused line gives no options, its reason and status 2; a help
// request gives options that may name no source.
StatisticsCommandLine parseStatisticsCommandLine(int argc, const char* const* argv)
{
    StatisticsCommandOptions options;
    OptionParser parser(OptionParser::Words::wordByWord);
    addOptions(parser, options);
    parser.otherWords([&](const std::string& word) {
        // Two dashes make a word an unknown argument here; a word such as "-x" that reaches this
        // callback is taken as the prefix.
        if (word.starts_with("--")) {
            throw UsageError{unknownReason("argument", word, parser)};
        }
        // Tested before the empty word, so a second word is reported as one too many whatever it
        // holds.
        if (options.networkPrefix) {
            throw UsageError{"one network PREFIX only, not also \"" + word + "\""};
        }
        if (word.empty()) {
            throw UsageError{"the network PREFIX is empty"};
        }
        options.networkPrefix = std::filesystem::path(word);
    });
    // The source can be judged only after the last word, because --from may follow a prefix and
    // --seed may precede --pores. Help skips the check, as "--help" alone names no source.
    parser.afterWords([&] {
        if (!options.showHelp) {
            checkSource(options);
        }
    });
    std::string error;
    if (!parser.parse(argc, argv, "eqnet statistics", usageLine, error)) {
        return {std::nullopt, error, 2};
    }
    return {options, "", 0};
}

std::string statisticsUsageText()
{
    return std::string(usageLine)
        + "\n"
          "Writes \"default.dat\", \"PoreData.txt\" and \"throatData.txt\", the input of eqnet, from a\n"
          "pore network or from existing statistics files, and \"throatEnds.txt\", where each throat\n"
          "row sat in the network, when the source has it; the files replace their targets together.\n"
          "  PREFIX      the network files PREFIX_node1.dat, PREFIX_node2.dat, PREFIX_link1.dat and\n"
          "              PREFIX_link2.dat: one pore row per pore, one throat row per throat (also\n"
          "              a folder that holds one network, or any of its four files)\n"
          "  --from DIR  the statistics files in DIR instead of a network\n"
          "  --pores N   a statistically equivalent sample of N pores: N whole pore rows and\n"
          "              round(N * throats / pores) throat rows drawn with replacement, the box\n"
          "              scaled by (N / pores)^(1/3) on every axis (same pore density)\n"
          "  --seed S    seed of that draw, 0 to 4294967295 (default: from the random device, printed)\n"
          "  --out DIR   existing folder for the files (default: the working folder)\n"
          "  --help      show this text\n";
}

// For callers without a claim of their own: the transaction made here covers the four targets and
// ends with the call, whether that commits or throws.
void writeStatisticsFiles(const Statistics& statistics, const std::filesystem::path& folder, ProgressDisplay* display)
{
    WriteTransaction files(statisticsPaths(folder));
    writeStatisticsFiles(statistics, folder, files, display);
}

// Both checks come before the first open, so statistics that are refused cost no writing. The
// files are then filled one after the other and take their final places at the commit; an
// exception before it leaves the transaction uncommitted.
void writeStatisticsFiles(const Statistics& statistics, const std::filesystem::path& folder, WriteTransaction& files,
                          ProgressDisplay* display)
{
    checkStatisticsWritable(statistics);
    refuseStaleThroatEnds(statistics, folder);
    // The parameter file is not counted, as it is appended in one go.
    RowProgress progress{display, 0,
                         statistics.pores.size() + statistics.throats.size() + statistics.throatEnds.size()};
    openFile(files, folder, parameterFileName);
    appendParameterFile(files.text(), statistics);
    openFile(files, folder, poreStatisticsFileName);
    writeRows(files, folder, statistics.pores, appendPoreRow, progress);
    openFile(files, folder, throatStatisticsFileName);
    writeRows(files, folder, statistics.throats, appendThroatRow, progress);
    // Without throat places the fourth target stays claimed but is never opened.
    if (hasThroatEnds(statistics)) {
        openFile(files, folder, throatEndsFileName);
        writeRows(files, folder, statistics.throatEnds, appendThroatEndRow, progress);
    }
    if (!files.commit()) {
        failWriting(files, folder);
    }
}

// Runs the steps in an order that puts refusals before the long work: folder check, claim, read,
// draw, write. The claim outlives the read and the draw, so the targets stay reserved in between.
int runStatisticsCommand(const StatisticsCommandOptions& given, std::ostream& out)
{
    // Declared outside the try because the last handler still needs it to name the source.
    StatisticsCommandOptions options = given;
    try {
        if (options.networkPrefix) {
            // From here on the reading, the claim on the source and the messages use the resolved
            // prefix and not the words as given.
            options.networkPrefix = networkPrefixOf(*given.networkPrefix);
        }
        checkOutputFolder(options.outFolder);
        // Claimed first: a run that would be refused is refused before its work.
        WriteTransaction files(statisticsPaths(options.outFolder));
        const Statistics sample = readSource(options, files);
        std::optional<std::uint32_t> seed;
        std::optional<Statistics> drawn;
        if (options.pores) {
            // Settled here and not inside the draw, so the summary can print the value that made
            // the files.
            seed = options.seed ? *options.seed : seedWordFromDevice();
            drawn = resampleStatistics(sample, *options.pores, *seed);
        }
        // Both arms are lvalues, so this binds to the existing statistics without copying them.
        // `drawn` and `sample` must therefore outlive `written`.
        const Statistics& written = drawn ? *drawn : sample;
        const auto display = terminalProgress();
        writeStatisticsFiles(written, options.outFolder, files, display.get());
        // Printed after the commit has succeeded, so a summary on the screen means the new files
        // are in place.
        out << summary(options, sample, written, seed) << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (...) {
        // Acts on the exception being handled, so it has to stay inside this handler; what gets
        // past it is reported as a lack of memory.
        rethrowUnlessOutOfMemory();
        return fail(out,
                    "not enough memory for the statistics of " + sourceName(options)
                        + "; expected a smaller network or --pores");
    }
    return 0;
}

} // namespace eqnet

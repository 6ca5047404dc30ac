/*
 * Parses the arguments of the drainage command, runs the drainage on a network read from disk, and
 * prints the curve and writes the files asked for. runDrainageCommand goes from cheap to costly:
 * it resolves the prefix, checks the targets, reads the network, claims the files, and only then
 * computes. The files are committed before the curve is printed, so a failed write leaves one
 * error line and no curve. Errors travel as RunError up to runDrainageCommand, which turns them
 * into that line and status 1.
 */
#include "driver/DrainageCommand.h"
#include "driver/OutOfMemory.h"

#include <new>
#include <numbers>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/FailLine.h"
#include "driver/OptionParser.h"
#include "driver/Progress.h"
#include "driver/ReadWithProgress.h"
#include "driver/SubcommandArguments.h"
#include "flow/Drainage.h"
#include "format/NetworkPrefix.h"
#include "format/NetworkReader.h"
#include "report/DrainageReport.h"
#include "storage/Transaction.h"

namespace eqnet {

namespace {

constexpr const char* drainageUsageLine
    = "usage: eqnet drainage [PREFIX] [--json FILE] [--table FILE] [--svg FILE] [--events FILE] [--contact-angle DEG] "
      "[--tension N_PER_M] [--max-pc PA] [--sw-step X] [--help]";

// Holds a target with its complete text, so that the formatting is over before the first file is
// opened.
struct OutputFile {
    std::filesystem::path path;
    std::string text;
};

// The files asked for, replacing their targets (claimed before the work)
// together or not at all.
void writeOutputs(WriteTransaction& files, const std::vector<OutputFile>& outputs)
{
    // The single commit is reached after each file has been opened, filled and closed. A throw
    // inside the loop leaves it uncalled, which is what the all-or-nothing rule rests on.
    for (const OutputFile& output : outputs) {
        // The tidied name is for messages, where "./a/../b.json" reads "b.json"; the file is
        // opened by the path as given.
        const std::string name = output.path.lexically_normal().string();
        if (!files.open(output.path)) {
            throw RunError("cannot write \"" + name + "\" (" + files.lastError() + "); expected a writable file path");
        }
        files.text() += output.text;
        if (!files.close()) {
            throw RunError("writing \"" + name + "\" failed (" + files.lastError() + ")");
        }
    }
    if (!files.commit()) {
        throw RunError("writing the drainage files failed (" + files.lastError() + ")");
    }
}

// Formats just the outputs whose path was given, so the list can be empty. A further kind of
// output has to be added here, in targetsOf, in checkTargets and in addOptions, or it would be
// written without being claimed or checked.
std::vector<OutputFile> outputsOf(const DrainageCommandOptions& options, const DrainageResult& result)
{
    std::vector<OutputFile> outputs;
    if (options.jsonPath) {
        outputs.push_back({*options.jsonPath, formatDrainageJson(result)});
    }
    if (options.tablePath) {
        outputs.push_back({*options.tablePath, formatDrainageTable(result)});
    }
    if (options.svgPath) {
        outputs.push_back({*options.svgPath, formatDrainageSvg(result)});
    }
    if (options.eventsPath) {
        outputs.push_back({*options.eventsPath, formatDrainageEvents(result)});
    }
    return outputs;
}

// The targets of the files asked for, in the order outputsOf gives them.
std::vector<std::filesystem::path> targetsOf(const DrainageCommandOptions& options)
{
    std::vector<std::filesystem::path> targets;
    // The loop runs over pointers to the optionals, which spares copying them: *path asks whether
    // the option was given, **path is the file.
    for (const auto* path : {&options.jsonPath, &options.tablePath, &options.svgPath, &options.eventsPath}) {
        if (*path) {
            targets.push_back(**path);
        }
    }
    return targets;
}

void checkTargets(const DrainageCommandOptions& options)
{
    std::vector<std::pair<const char*, std::filesystem::path>> targets;
    if (options.jsonPath) {
        targets.emplace_back("--json", *options.jsonPath);
    }
    if (options.tablePath) {
        targets.emplace_back("--table", *options.tablePath);
    }
    if (options.svgPath) {
        targets.emplace_back("--svg", *options.svgPath);
    }
    if (options.eventsPath) {
        targets.emplace_back("--events", *options.eventsPath);
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
        checkFigureTarget(targets[k].second, options.prefix, targets[k].first, "the drainage curve");
        std::error_code error;
        // Comparing with earlier targets alone covers each pair once, and the later option is the
        // one reported. If --json is "runs/out" and --svg is "runs/../runs/out", with runs a plain
        // existing folder, --svg is refused as the same file as --json.
        for (std::size_t j = 0; j < k; ++j) {
            // weakly_canonical resolves the part of a path that exists and tidies the rest, so it
            // also serves targets that are yet to be created.
            if (std::filesystem::weakly_canonical(targets[k].second, error)
                == std::filesystem::weakly_canonical(targets[j].second, error)) {
                throw RunError(std::string(targets[k].first) + " \"" + targets[k].second.string()
                               + "\": the same file as " + targets[j].first + "; expected a file of its own");
            }
        }
    }
}

struct PathOption {
    const char* name;
    std::optional<std::filesystem::path>* path;
};

struct NumberOption {
    const char* name;
    const NumberKind* kind;
    double* value;
};

// The files (--json ...), then the numbers of the drainage, `angle` in degrees.
void addOptions(OptionParser& parser, DrainageCommandOptions& options, double& angle)
{
    const PathOption paths[] = {{"--json", &options.jsonPath},
                                {"--table", &options.tablePath},
                                {"--svg", &options.svgPath},
                                {"--events", &options.eventsPath}};
    for (const PathOption& option : paths) {
        // option is captured by value because the paths array ends with this function. The pointer
        // inside the copy still leads to the caller's options, which must outlive the parse; the
        // numbers below work the same way.
        parser.value(option.name, std::string(option.name) + " needs a file name", [option](const std::string& text) {
            if (!isFileArgument(text)) {
                throw UsageError{std::string(option.name) + " needs a file name"};
            }
            *option.path = std::filesystem::path(text);
        });
    }
    // The angle goes to a variable of its own, since the option is in degrees and the drainage
    // takes radians. Each kind supplies both the expected text and the check, so the message
    // matches the test.
    const NumberOption numbers[] = {{"--contact-angle", &contactAngleNumber, &angle},
                                    {"--tension", &tensionNumber, &options.drainage.tension},
                                    {"--max-pc", &capillaryPressureNumber, &options.drainage.maxCapillaryPressure},
                                    {"--sw-step", &saturationStepNumber, &options.drainage.saturationStep}};
    for (const NumberOption& option : numbers) {
        parser.value(
            option.name, std::string(option.name) + " takes " + option.kind->expected,
            [option](const std::string& text) { *option.value = numberValue(option.name, text, *option.kind); });
    }
    parser.flag("--help", options.showHelp, "-h");
}

} // namespace

std::string drainageUsageText()
{
    return std::string(drainageUsageLine)
        + "\n"
          "Reads the network PREFIX_node1.dat, PREFIX_node2.dat, PREFIX_link1.dat and PREFIX_link2.dat\n"
          "(PREFIX may hold a folder; default EqBerea in the working folder) and prints its primary\n"
          "drainage along x, oil displacing water from the inlet: water saturation Sw, capillary\n"
          "pressure Pc, relative permeabilities krw and kro and resistivity index RI at each step.\n"
          "  --json FILE            also write the curve and its summary to FILE as JSON\n"
          "  --table FILE           also write the curve to FILE as tab-separated columns\n"
          "  --svg FILE             also draw Pc and kr against Sw in FILE (SVG)\n"
          "  --events FILE          also write the pores and throats in the order oil fills\n"
          "                         them, with the capillary pressure of each\n"
          "  --contact-angle DEG    receding contact angle, 0 to below 90 degrees (default 0)\n"
          "  --tension N_PER_M      oil-water interfacial tension in N/m (default 0.03)\n"
          "  --max-pc PA            highest capillary pressure in Pa (default 200000)\n"
          "  --sw-step X            fall of Sw from one step to the next, about (default 0.05)\n"
          "  --help                 show this text\n"
          "Water and oil viscosities are 1e-3 Pa s, resistivities 1.2 and 1000 ohm m.\n";
}

std::optional<DrainageCommandOptions> parseDrainageCommandLine(int argc, const char* const* argv, std::string& error)
{
    DrainageCommandOptions options;
    double angle = 0.0;
    OptionParser parser(OptionParser::Words::wordByWord);
    addOptions(parser, options, angle);
    takeNetworkPrefix(parser, options.prefix);
    if (!parser.parse(argc, argv, "eqnet drainage", drainageUsageLine, error)) {
        return std::nullopt;
    }
    // Converts once, after the parse: 60 degrees becomes 60 * pi / 180, about 1.047. It runs
    // without --contact-angle too, so the 0.0 above is the default that counts.
    options.drainage.contactAngle = angle * std::numbers::pi / 180.0;
    return options;
}

int runDrainageCommand(const DrainageCommandOptions& given, std::ostream& out)
{
    DrainageCommandOptions options = given;
    // Built before the work starts, so that reporting a lack of memory does not need to put this
    // text together when memory has run out.
    const std::string memoryLine = "not enough memory for the network " + options.prefix.string()
        + " and its drainage; expected a network that fits in memory";
    try {
        // A folder of one network, or one of its files, means that network.
        options.prefix = networkPrefixOf(given.prefix);
        checkTargets(options);
        // Declared outside the block so that it outlives the network, the result and the
        // transaction, which are released before the curve is printed.
        std::string text;
        {
            // The drainage reads no pore lists: they are checked but not kept.
            const Network network = readNetworkShowingProgress(options.prefix, {.poreLists = false});
            // Claimed before the solves, so that a refusal comes before the long work.
            std::optional<WriteTransaction> files;
            if (const auto targets = targetsOf(options); !targets.empty()) {
                files.emplace(targets);
            }
            DrainageResult result;
            // Adds the network's name to an error of the computation; other exceptions pass on to
            // the outer handlers. The display and its observer end with this block, before
            // anything is printed.
            try {
                const auto display = terminalProgress();
                DisplayObserver observer(display.get());
                result = computeDrainage(network, options.drainage, observer);
            } catch (const RunError& error) {
                throw RunError("network " + options.prefix.string() + ": " + error.what());
            }
            // Tested before any text is made or file written, so a network without a path from
            // inlet to outlet leaves the claimed targets uncommitted.
            if (!result.flows) {
                throw RunError("network " + options.prefix.string()
                               + ": no cluster joins the inlet to the outlet; expected a network that water can flow"
                                 " through");
            }
            // Put together before the files are written, so a failure while formatting the report
            // comes before the commit.
            text = "Network " + options.prefix.string() + ": " + std::to_string(network.numPores) + " pores, "
                + std::to_string(network.throatCount()) + " throats\n" + formatDrainageReport(result);
            if (files) {
                writeOutputs(*files, outputsOf(options, result));
            }
        }
        out << text << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (...) {
        // Lets other exceptions continue to the caller; the memory line is used when this call
        // returns.
        rethrowUnlessOutOfMemory();
        return fail(out, memoryLine);
    }
    return 0;
}

} // namespace eqnet

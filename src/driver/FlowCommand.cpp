/*
 * Runs the flow command from its arguments to its exit status: it parses the options, reads a
 * network, solves the flow along the axes asked, and prints the figures. Two paths lead through
 * the solve: one keeps the whole network for the report, the VTK file or a turned axis, the other
 * gives the network up before a solve along x. The output files are claimed as one set after the
 * network is read and before the solve, and both paths end in the same step that fills and commits
 * it. The figures travel back as text and are printed only after that commit, so a run that fails
 * before it prints its error line instead of figures.
 */
#include "driver/FlowCommand.h"
#include "driver/OutOfMemory.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "base/Threads.h"
#include "driver/ArgumentValues.h"
#include "driver/FailLine.h"
#include "driver/JsonOutput.h"
#include "driver/OptionParser.h"
#include "driver/Progress.h"
#include "driver/ReadWithProgress.h"
#include "driver/SubcommandArguments.h"
#include "flow/Flow.h"
#include "flow/FlowAxis.h"
#include "format/NetworkPrefix.h"
#include "format/NetworkReader.h"
#include "network/Connectivity.h"
#include "report/FlowReport.h"
#include "report/RunReport.h"
#include "report/VtkFile.h"
#include "storage/Transaction.h"

namespace eqnet {

namespace {

// Shared by the help text and the parser's refusals, so that both show the same synopsis.
constexpr const char* flowUsageLine
    = "usage: eqnet flow [PREFIX] [--axis x|y|z|all] [--json FILE] [--report] [--vtk FILE] [--threads N] "
      "[--water-resistivity X] [--clay-resistivity X] [--help]";

// "--json -" writes the JSON to standard output, after the figures.
bool jsonToConsole(const FlowCommandOptions& options)
{
    // Only the bare word "-" matches. A path such as "./-" compares as different and so names a
    // file.
    return options.jsonPath && *options.jsonPath == "-";
}

// The flow's files: the VTK file, then the JSON figures (not for "--json -").
std::vector<std::filesystem::path> outputTargets(const FlowCommandOptions& options)
{
    // An empty list is a normal result, for a run without output files or with only "--json -";
    // the caller then claims nothing.
    std::vector<std::filesystem::path> targets;
    if (options.vtkPath) {
        targets.push_back(*options.vtkPath);
    }
    if (options.jsonPath && !jsonToConsole(options)) {
        targets.push_back(*options.jsonPath);
    }
    return targets;
}

// The flow's files, replacing their (claimed) targets together; the VTK
// file, when asked, is written from `network`.
void writeOutputs(const FlowCommandOptions& options, const Network* network, const Clusters& clusters,
                  const std::vector<FlowResult>& results, const FlowFields* fields,
                  std::optional<WriteTransaction>& claimed)
{
    const bool jsonFile = options.jsonPath && !jsonToConsole(options);
    // No claimed set means that no file was asked for. JSON for standard output is not lost here,
    // since the callers append it to their text.
    if (!claimed) {
        return;
    }
    WriteTransaction& files = *claimed;
    // The network is null only on the lean path, which is never taken with --vtk, so this test
    // does not drop a file that was asked for.
    if (options.vtkPath && network != nullptr) {
        writeVtkFile(files, *network, clusters, *options.vtkPath, silentObserver(), fields);
    }
    if (jsonFile) {
        addJson(files, *options.jsonPath, formatFlowReportsJson(results));
    }
    // Both files are in the set by now, so this one commit covers them together. An exception
    // thrown while either was being made leaves the function before any commit.
    if (!files.commit()) {
        throw RunError("writing the flow's files failed (" + files.lastError() + ")");
    }
}

// What the solves of a flow took, for a terminal: iterations and the
// relative residual reached.
std::string solvesLine(const FlowResult& result)
{
    // Three significant digits with sign and exponent, such as "-1.23e-308", take 10 characters,
    // so the buffer of 32 is never filled.
    const auto figures = [](const char* quantity, const SolveFigures& solve) {
        char residual[32];
        std::snprintf(residual, sizeof residual, "%.3g", solve.relativeResidual);
        return std::string(quantity) + " " + std::to_string(solve.iterations) + " iterations (relative residual "
            + residual + ")";
    };
    return std::string("flow along ") + axisName(result.options.axis)
        + " solved: " + figures("pressure", result.pressure) + ", " + figures("voltage", result.voltage);
}

// The network's counts and the figures of each flow.
std::string figuresText(const FlowCommandOptions& options, int poreCount, std::size_t throatCount,
                        const std::vector<FlowResult>& results)
{
    std::string text = "Network " + shownName(options.prefix) + ": " + std::to_string(poreCount) + " pores, "
        + std::to_string(throatCount) + " throats\n";
    for (std::size_t k = 0; k < results.size(); ++k) {
        // The newline goes in front of each report but the first: three axes give two separators
        // and none at the end.
        text += (k > 0 ? "\n" : "") + formatFlowReport(results[k]);
    }
    return text;
}

// The flow along each axis asked, its lines (and the report's), and its
// files. The VTK file carries the fields of the flow along x, when it is solved.
std::string solveAndWrite(const FlowCommandOptions& options, const Network& network,
                          std::optional<WriteTransaction>& files)
{
    std::vector<FlowResult> results;
    FlowFields fields;
    // Without x among the axes, as with "--axis y --vtk FILE", no fields are kept and the VTK file
    // is written with a null pointer for them.
    const bool keepFields
        = options.vtkPath && std::find(options.axes.begin(), options.axes.end(), FlowAxis::x) != options.axes.end();
    try {
        // May be null, hence the tests before each use. It lives only inside the try block, so the
        // display is gone before the figures are put together or an error is passed on.
        const auto display = terminalProgress();
        for (std::size_t k = 0; k < options.axes.size(); ++k) {
            const FlowAxis axis = options.axes[k];
            if (display) {
                // The share counts the axes already finished: with three axes it shows 0, then
                // 1/3, then 2/3.
                display->update("solving flow", static_cast<double>(k) / static_cast<double>(options.axes.size()));
            }
            results.push_back(computeFlowAlong(network, axis, options.flow, keepFields ? &fields : nullptr));
            if (display && results.back().flows) {
                display->note(solvesLine(results.back()));
            }
        }
    } catch (const RunError& error) {
        // Only the network's name is added here. Other exceptions, a failed allocation among them,
        // pass through to the handlers of runFlowCommand.
        throw RunError("network " + shownName(options.prefix) + ": " + error.what());
    }
    std::string text = figuresText(options, network.numPores, network.throatCount(), results);
    // The clusters are searched for only when the report or the VTK file will use them; in the
    // other case writeOutputs does not read the empty value.
    const Clusters clusters = options.report || options.vtkPath ? findClusters(network) : Clusters{};
    if (options.report) {
        RunReport report = computeRunReport(network, clusters);
        report.hasStatistics = false;
        text += formatRunReport(report);
    }
    // The files are committed before the text is returned, so a failed write throws and the
    // figures are not printed.
    writeOutputs(options, &network, clusters, results, keepFields ? &fields : nullptr, files);
    if (jsonToConsole(options)) {
        text += formatFlowReportsJson(results);
    }
    return text;
}

// Whether the flow needs the whole network beside its solves: to turn it
// (along y or z), for the report or for the VTK file.
bool needsWholeNetwork(const FlowCommandOptions& options)
{
    // The axes must be exactly the single x for the lean path; y alone, or all three, need the
    // whole network even without a report or a VTK file.
    return options.report || options.vtkPath || options.axes != std::vector<FlowAxis>{FlowAxis::x};
}

// The flow along x of a network handed over, its lines and its files: only
// the throat ends and conductances are kept for the solves, the rest of
// the network is freed first.
std::string solveLeanAndWrite(const FlowCommandOptions& options, Network network,
                              std::optional<WriteTransaction>& files)
{
    // Both counts are taken before the network is moved away below, because the figures still name
    // them after the solve.
    const int poreCount = network.numPores;
    const std::size_t throatCount = network.throatCount();
    FlowOptions along = options.flow;
    along.axis = FlowAxis::x;
    std::vector<FlowResult> results;
    try {
        const auto display = terminalProgress();
        if (display) {
            display->update("solving flow", 0.0);
        }
        // The problem is built as the argument, so the network is handed over before computeFlow
        // starts. From here on `network` must not be read.
        results.push_back(computeFlow(flowProblemOf(std::move(network), along)));
        if (display && results.back().flows) {
            display->note(solvesLine(results.back()));
        }
    } catch (const RunError& error) {
        throw RunError("network " + shownName(options.prefix) + ": " + error.what());
    }
    std::string text = figuresText(options, poreCount, throatCount, results);
    // Only a JSON file can be due on this path, so the network, the clusters and the fields can be
    // left empty.
    writeOutputs(options, nullptr, Clusters{}, results, nullptr, files);
    if (jsonToConsole(options)) {
        text += formatFlowReportsJson(results);
    }
    return text;
}

constexpr const char* axisValues = "x, y, z or all";

// The callbacks run later, inside parse(), and write through references into `options`, which must
// therefore still exist when the parser runs.
void addOptions(OptionParser& parser, FlowCommandOptions& options)
{
    parser.value("--json", "--json needs a file name", [&](const std::string& text) {
        if (!isFileArgument(text)) {
            throw UsageError{"--json needs a file name"};
        }
        options.jsonPath = std::filesystem::path(text);
    });
    parser.value("--axis", std::string("--axis takes ") + axisValues, [&](const std::string& text) {
        const auto axes = axesNamed(text);
        if (!axes) {
            throw UsageError{takesReason("--axis", axisValues, text)};
        }
        // The list is replaced, not extended: "--axis y --axis z" solves along z alone.
        options.axes = *axes;
    });
    parser.flag("--report", options.report);
    parser.value("--vtk", needsValue("--vtk", "a file name"), [&](const std::string& text) {
        if (!isFileArgument(text)) {
            throw UsageError{needsValue("--vtk", "a file name")};
        }
        options.vtkPath = std::filesystem::path(text);
    });
    parser.value("--threads", needsValue("--threads", wholeNumberText(threadRange)), [&](const std::string& text) {
        options.flow.threads = static_cast<unsigned>(wholeValue("--threads", text, threadRange));
    });
    addResistivities(parser, options.flow, " takes ");
    // runFlowCommand does not look at this flag, so the caller has to act on it before starting a
    // run.
    parser.flag("--help", options.showHelp, "-h");
}

} // namespace

// The list of options is kept by hand; an option added or changed in addOptions needs its line
// here and in the usage line too.
std::string flowUsageText()
{
    return std::string(flowUsageLine)
        + "\n"
          "Reads the network PREFIX_node1.dat, PREFIX_node2.dat, PREFIX_link1.dat and PREFIX_link2.dat\n"
          "(PREFIX may hold a folder; default EqBerea in the working folder) and prints its absolute\n"
          "permeability, formation factor and porosity for single-phase flow along x. PREFIX may also\n"
          "be a folder that holds one network, or any of the network's four files.\n"
          "  --axis A                 the axis of the flow: x (default), y, z or all three; along y\n"
          "                           and z the faces of that axis get boundary pores (see README)\n"
          "  --json FILE              also write the figures to FILE as JSON (- for standard output,\n"
          "                           after the figures)\n"
          "  --report                 also print the network's report: counts, porosity, coordination\n"
          "                           numbers, clusters and whether the inlet joins the outlet\n"
          "  --vtk FILE               also write the network to FILE as VTK PolyData (for ParaView)\n"
          "  --threads N              threads of the solves (default: the cores available); the\n"
          "                           figures are the same for any number\n"
          "  --water-resistivity X    resistivity of the water in ohm metres (default 1)\n"
          "  --clay-resistivity X     resistivity of the clay in ohm metres (default 1)\n"
          "  --help                   show this text\n";
}

// On a refusal the partly filled options are dropped and the caller gets only the reason in
// `error`.
std::optional<FlowCommandOptions> parseFlowCommandLine(int argc, const char* const* argv, std::string& error)
{
    FlowCommandOptions options;
    OptionParser parser(OptionParser::Words::wordByWord);
    addOptions(parser, options);
    takeNetworkPrefix(parser, options.prefix);
    if (!parser.parse(argc, argv, "eqnet flow", flowUsageLine, error)) {
        return std::nullopt;
    }
    return options;
}

int runFlowCommand(const FlowCommandOptions& given, std::ostream& out)
{
    // A copy, because the prefix is replaced by the resolved one. Messages built from it show the
    // prefix as given until that has succeeded, and the resolved one afterwards.
    FlowCommandOptions options = given;
    const auto outOfMemory = [&] {
        return fail(out,
                    "not enough memory for the network " + shownName(options.prefix)
                        + " and its flow solve; expected a network that fits in memory");
    };
    try {
        options.prefix = networkPrefixOf(given.prefix);
        // These checks take the resolved prefix, so they must follow the line above; they come
        // before the reading so that a bad target is refused early.
        if (options.jsonPath && !jsonToConsole(options)) {
            checkFigureTarget(*options.jsonPath, options.prefix, "--json", "the figures");
        }
        if (options.vtkPath) {
            checkFigureTarget(*options.vtkPath, options.prefix, "--vtk", "the network");
        }
        // Declared outside the block so that the network and the file set are destroyed before
        // anything is printed.
        std::string text;
        {
            // Nothing of a flow reads the pore lists (they are checked all the same).
            // The files are read on at least four threads, whatever the solves take.
            const unsigned readers = std::max(threadsFor(options.flow.threads), 4u);
            Network network = readNetworkShowingProgress(options.prefix, {readers, false});
            // Claimed before the solve, so that a refusal comes before the long work.
            std::optional<WriteTransaction> files;
            if (const auto targets = outputTargets(options); !targets.empty()) {
                files.emplace(targets);
            }
            // Only the chosen branch is evaluated, so the network is moved from on the lean path
            // alone.
            text = needsWholeNetwork(options) ? solveAndWrite(options, network, files)
                                              : solveLeanAndWrite(options, std::move(network), files);
        }
        out << text << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (...) {
        // Anything but a failed allocation leaves the function here. The network has already been
        // freed by the unwinding, which leaves memory for building the message.
        rethrowUnlessOutOfMemory();
        return outOfMemory();
    }
    return 0;
}

} // namespace eqnet

#include "driver/FlowCommand.h"

#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/ArgumentValues.h"
#include "driver/AtomicFileSet.h"
#include "driver/OutputTargets.h"
#include "flow/Flow.h"
#include "format/NetworkReader.h"
#include "report/FlowReport.h"

namespace eqnet {

namespace {

constexpr const char* flowUsageLine =
    "usage: eqnet flow [PREFIX] [--json FILE] [--water-resistivity X] [--clay-resistivity X] [--help]";

// "--json -" writes the JSON to standard output, after the figures.
bool jsonToConsole(const FlowCommandOptions& options)
{
    return options.jsonPath && *options.jsonPath == "-";
}

// The value of "--name VALUE" or "--name=VALUE" at argv[k]; moves k past it.
std::optional<std::string_view> optionValue(int argc, const char* const* argv, int& k, std::string_view name)
{
    const std::string_view argument = argv[k];
    if (argument == name) {
        if (k + 1 >= argc) {
            return std::nullopt;
        }
        return std::string_view(argv[++k]);
    }
    return argument.substr(name.size() + 1);
}

bool isOption(std::string_view argument, std::string_view name)
{
    return argument == name || (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=');
}

// The JSON file must be a file in an existing folder, not a special file,
// and none of the network's own files.
void checkJsonTarget(const std::filesystem::path& target, const std::filesystem::path& prefix)
{
    const std::string name = "--json \"" + shownName(target) + "\"";
    std::error_code error;
    if (!target.has_filename() || std::filesystem::is_directory(target, error)) {
        throw RunError(name + ": this is a folder; expected the path of a file to write the figures to");
    }
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        throw RunError(name + ": the folder \"" + shownName(target.parent_path())
                       + "\" does not exist; expected a file in an existing folder");
    }
    refuseNonRegularTarget(target, name);
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    for (const auto& networkFile : networkFilePaths(prefix)) {
        if (!error && resolved == std::filesystem::weakly_canonical(networkFile, error)) {
            throw RunError(name + ": this is the network file " + shownName(networkFile)
                           + "; expected another file name for the figures");
        }
    }
}

void writeJson(const std::filesystem::path& target, const std::string& text)
{
    const std::string name = shownName(target.lexically_normal());
    AtomicFileSet files;
    if (!files.open(target)) {
        throw RunError("cannot write the figures \"" + name + "\" (" + files.lastError() + "); expected a writable file path");
    }
    files.text() += text;
    if (!files.close() || !files.commit()) {
        throw RunError("writing the figures \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

int fail(std::ostream& out, const std::string& line)
{
    out << shownText(line) << '\n' << std::flush;
    return 1;
}

} // namespace

std::string flowUsageText()
{
    return std::string(flowUsageLine) + "\n"
           "Reads the network PREFIX_node1.dat, PREFIX_node2.dat, PREFIX_link1.dat and PREFIX_link2.dat\n"
           "(PREFIX may hold a folder; default EqBerea in the working folder) and prints its absolute\n"
           "permeability, formation factor and porosity for single-phase flow along x.\n"
           "  --json FILE              also write the figures to FILE as JSON (- for standard output,\n"
           "                           after the figures)\n"
           "  --water-resistivity X    resistivity of the water in ohm metres (default 1)\n"
           "  --clay-resistivity X     resistivity of the clay in ohm metres (default 1)\n"
           "  --help                   show this text\n";
}

std::optional<FlowCommandOptions> parseFlowCommandLine(int argc, const char* const* argv, std::string& error)
{
    FlowCommandOptions options;
    bool prefixGiven = false;
    auto usageError = [&](const std::string& reason) {
        error = "eqnet flow: " + reason + "; " + flowUsageLine;
        return std::nullopt;
    };
    for (int k = 0; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (isOption(argument, "--json")) {
            const auto value = optionValue(argc, argv, k, "--json");
            if (!value || value->empty() || value->starts_with("--")) {
                return usageError("--json needs a file name");
            }
            options.jsonPath = std::filesystem::path(*value);
        } else if (isOption(argument, "--water-resistivity") || isOption(argument, "--clay-resistivity")) {
            const bool water = argument.starts_with("--water");
            const std::string_view name = water ? "--water-resistivity" : "--clay-resistivity";
            const auto value = optionValue(argc, argv, k, name);
            const auto number = value ? positiveArgument(*value) : std::nullopt;
            if (!number) {
                return usageError(std::string(name) + " takes a positive number of ohm metres"
                                  + (value ? ", not \"" + std::string(*value) + "\"" : std::string()));
            }
            (water ? options.flow.waterResistivity : options.flow.clayResistivity) = *number;
        } else if (argument.starts_with("-") && argument.size() > 1) {
            return usageError("unknown option \"" + std::string(argument) + "\"");
        } else if (prefixGiven) {
            return usageError("one network prefix at most, not also \"" + std::string(argument) + "\"");
        } else {
            options.prefix = std::filesystem::path(argument);
            prefixGiven = true;
        }
    }
    return options;
}

int runFlowCommand(const FlowCommandOptions& options, std::ostream& out)
{
    try {
        if (options.jsonPath && !jsonToConsole(options)) {
            checkJsonTarget(*options.jsonPath, options.prefix);
        }
        std::string text;
        {
            const Network network = readNetworkFiles(options.prefix);
            FlowResult result;
            try {
                result = computeFlow(network, options.flow);
            } catch (const RunError& error) {
                throw RunError("network " + shownName(options.prefix) + ": " + error.what());
            }
            text = "Network " + shownName(options.prefix) + ": " + std::to_string(network.numPores) + " pores, "
                   + std::to_string(network.throatCount()) + " throats\n" + formatFlowReport(result);
            if (jsonToConsole(options)) {
                text += formatFlowReportJson(result);
            } else if (options.jsonPath) {
                writeJson(*options.jsonPath, formatFlowReportJson(result));
            }
        }
        out << text << std::flush;
    } catch (const RunError& error) {
        return fail(out, error.what());
    } catch (const std::bad_alloc&) {
        return fail(out, "not enough memory for the network " + shownName(options.prefix)
                             + " and its flow solve; expected a network that fits in memory");
    } catch (const std::length_error&) {
        return fail(out, "not enough memory for the network " + shownName(options.prefix)
                             + " and its flow solve; expected a network that fits in memory");
    }
    return 0;
}

} // namespace eqnet

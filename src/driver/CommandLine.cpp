#include "driver/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <vector>

#include "driver/ArgumentValues.h"

namespace eqnet {

namespace {

constexpr const char* usageLine = "usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk] [--flow] [--drainage] "
                                  "[--water-resistivity X] [--clay-resistivity X] [--dir DIR] [--prefix NAME] [--threads N] "
                                  "[--representative] [--fixed-search-radius] [--full-table-ranks] [--random-fitting-rows] "
                                  "[--boundary-from-data] [--clay-fraction X] [--lengths-from-distance] "
                                  "[--reach-coordination] [--help] [--version]";

// A usage error: one line that ends in the usage line.
struct UsageError {
    std::string reason;
};

// What CLI11 leaves in its option variables, before it is checked.
struct RawOptions {
    std::optional<std::string> seed;
    std::optional<std::string> reportJson;
    std::optional<std::string> folder;
    std::optional<std::string> prefix;
    std::optional<std::string> threads;
    std::optional<std::string> waterResistivity;
    std::optional<std::string> clayResistivity;
    std::optional<std::string> clayFraction;
    bool representative = false;
};

void addOptions(CLI::App& app, CommandLineOptions& options, RawOptions& raw)
{
    app.set_help_flag();
    // Unknown arguments are reported by us, first one first.
    app.allow_extras();
    app.add_flag("-h,--help", options.showHelp);
    app.add_flag("--version", options.showVersion);
    app.add_option("--seed", raw.seed);
    app.add_flag("--report", options.report);
    app.add_option("--report-json", raw.reportJson);
    app.add_flag("--vtk", options.vtk);
    app.add_flag("--flow", options.flow);
    app.add_flag("--drainage", options.drainage);
    app.add_option("--water-resistivity", raw.waterResistivity);
    app.add_option("--clay-resistivity", raw.clayResistivity);
    app.add_option("--dir", raw.folder);
    app.add_option("--prefix", raw.prefix);
    app.add_option("--threads", raw.threads);
    app.add_flag("--representative", raw.representative);
    app.add_flag("--fixed-search-radius", options.model.fixedSearchRadius);
    app.add_flag("--full-table-ranks", options.model.fullTableRanks);
    app.add_flag("--random-fitting-rows", options.model.randomFittingRows);
    app.add_flag("--boundary-from-data", options.model.boundaryFromData);
    app.add_option("--clay-fraction", raw.clayFraction);
    app.add_flag("--lengths-from-distance", options.model.lengthsFromDistance);
    app.add_flag("--reach-coordination", options.model.reachCoordination);
    // A repeated option takes its last value, as a shell user expects.
    for (CLI::Option* option : app.get_options()) {
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
}

void checkSeed(const std::optional<std::string>& text, CommandLineOptions& options)
{
    if (!text) {
        return;
    }
    options.seed = wholeArgument<std::uint32_t>(*text);
    if (!options.seed) {
        throw UsageError{"--seed takes a whole number from 0 to 4294967295, not \"" + *text + "\""};
    }
}

void checkReportJson(const std::optional<std::string>& text, CommandLineOptions& options)
{
    if (!text) {
        return;
    }
    if (text->empty()) {
        throw UsageError{"--report-json needs a file name"};
    }
    if (text->starts_with("--")) {
        throw UsageError{"--report-json needs a file name, not the option \"" + *text + "\""};
    }
    options.reportJsonPath = std::filesystem::path(*text);
}

void checkFolderAndPrefix(const RawOptions& raw, CommandLineOptions& options)
{
    if (raw.folder) {
        if (raw.folder->empty()) {
            throw UsageError{"--dir needs a folder"};
        }
        options.folder = *raw.folder;
    }
    if (raw.prefix) {
        // A name, not a path: the folder is --dir's.
        if (raw.prefix->empty() || *raw.prefix == "." || *raw.prefix == ".."
            || raw.prefix->find('/') != std::string::npos) {
            throw UsageError{"--prefix takes a file name without a folder, not \"" + *raw.prefix + "\""};
        }
        options.prefix = *raw.prefix;
    }
}

void checkThreads(const std::optional<std::string>& text, CommandLineOptions& options)
{
    if (!text) {
        return;
    }
    const auto threads = wholeArgument<unsigned>(*text);
    if (!threads || *threads < 1 || *threads > 1024) {
        throw UsageError{"--threads takes a whole number from 1 to 1024, not \"" + *text + "\""};
    }
    options.threads = *threads;
}

void checkResistivity(const char* name, const std::optional<std::string>& text, double& value)
{
    if (!text) {
        return;
    }
    const auto number = positiveArgument(*text);
    if (!number) {
        throw UsageError{std::string(name) + " takes a positive number of ohm metres, not \"" + *text + "\""};
    }
    value = *number;
}

// --representative turns every model choice on; --clay-fraction X, a number
// from 0 to 1, then sets the clay share.
void checkModel(const RawOptions& raw, CommandLineOptions& options)
{
    if (raw.representative) {
        options.model = representativeModel();
    }
    if (!raw.clayFraction) {
        return;
    }
    const std::string& text = *raw.clayFraction;
    double fraction = 0.0;
    if (parseReal(text, fraction) != ParseStatus::ok || !(fraction >= 0.0) || !(fraction <= 1.0)) {
        throw UsageError{"--clay-fraction takes a number from 0 to 1, not \"" + text + "\""};
    }
    options.model.clayFraction = fraction;
}

// CLI11's messages, on one line.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string usageText()
{
    return std::string(usageLine) + "\n"
           "Builds an equivalent pore network from \"default.dat\", \"PoreData.txt\" and \"throatData.txt\"\n"
           "in the working directory and writes the four EqBerea_*.dat network files there.\n"
           "  --seed N    reproducible run: seed the generator with N (0 to 4294967295)\n"
           "  --report    print a report after the run: counts, porosity, coordination numbers,\n"
           "              clusters and whether the network joins the inlet to the outlet\n"
           "  --report-json FILE\n"
           "              write the report's figures to FILE as JSON (- for standard output)\n"
           "  --vtk       also write the network as EqBerea.vtp (VTK PolyData, for ParaView)\n"
           "  --flow      solve single-phase flow through the network just made and print its\n"
           "              permeability, formation factor and porosity (also in the reports)\n"
           "  --drainage  drain the network just made (oil displacing water, as eqnet drainage\n"
           "              with its defaults) and print the curve (also in the JSON report)\n"
           "  --water-resistivity X, --clay-resistivity X\n"
           "              resistivities in ohm metres for the formation factor (default 1)\n"
           "  --dir DIR   read the inputs from DIR and write the files there (default: the\n"
           "              working directory)\n"
           "  --prefix NAME\n"
           "              name the network files NAME_node1.dat ... and the VTK file NAME.vtp\n"
           "              (default: EqBerea)\n"
           "  --threads N worker threads (default: the cores available); the files are the\n"
           "              same for every N\n"
           "Model choices (each off by default; the default run is the model as it always was):\n"
           "  --representative\n"
           "              all of the choices below, with no clay: a network that flows like the\n"
           "              sample its statistics come from, at any size\n"
           "  --fixed-search-radius\n"
           "              join pores within the longest throat total length of the table (fixed\n"
           "              in metres), not 15 % of the box's y length\n"
           "  --full-table-ranks\n"
           "              spread the throats' ranks over every row of the throat table\n"
           "  --random-fitting-rows\n"
           "              give every row of the table (spread as above) to a throat drawn at\n"
           "              random among those whose end pores are at least as wide\n"
           "  --boundary-from-data\n"
           "              inlet and outlet slabs half the mean throat total length wide, and\n"
           "              reservoirs as wide as the widest throat, not a 2.2 % slab and 19.2 um\n"
           "  --clay-fraction X\n"
           "              write the share X (0 to 1) of every volume as clay (default: a third;\n"
           "              --representative: 0)\n"
           "  --lengths-from-distance\n"
           "              scale each interior throat's lengths to the distance of its pore centres\n"
           "  --reach-coordination\n"
           "              pores take their turns in a random order and draw their partners by\n"
           "              free connections and distance, so that every pore gets its connections\n"
           "  --help      show this text\n"
           "  --version   show the version line\n"
           "eqnet statistics writes these three input files from a network of your own, resampled\n"
           "to any number of pores if asked: see eqnet statistics --help\n"
           "eqnet flow [PREFIX] ... computes the permeability and formation factor of a network\n"
           "(eqnet flow --help); eqnet drainage [PREFIX] ... its primary drainage curve\n"
           "(eqnet drainage --help).\n";
}

std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::string& error)
{
    CommandLineOptions options;
    RawOptions raw;
    CLI::App app("", "eqnet");
    addOptions(app, options, raw);
    // CLI11 takes the program name first.
    std::vector<const char*> arguments{"eqnet"};
    arguments.insert(arguments.end(), argv, argv + argc);
    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
        if (const auto extras = app.remaining(); !extras.empty()) {
            throw UsageError{"unknown argument \"" + extras.front() + "\""};
        }
        checkSeed(raw.seed, options);
        checkReportJson(raw.reportJson, options);
        checkFolderAndPrefix(raw, options);
        checkThreads(raw.threads, options);
        checkResistivity("--water-resistivity", raw.waterResistivity, options.flowOptions.waterResistivity);
        checkResistivity("--clay-resistivity", raw.clayResistivity, options.flowOptions.clayResistivity);
        checkModel(raw, options);
    } catch (const CLI::ParseError& parseError) {
        error = "eqnet: " + oneLine(parseError.what()) + "; " + usageLine;
        return std::nullopt;
    } catch (const UsageError& usage) {
        error = "eqnet: " + usage.reason + "; " + usageLine;
        return std::nullopt;
    }
    return options;
}

} // namespace eqnet

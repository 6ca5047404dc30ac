#include "driver/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <vector>

#include "driver/ArgumentValues.h"
#include "driver/NearestOption.h"
#include "flow/FlowAxis.h"

namespace eqnet {

namespace {

constexpr const char* usageLine
    = "usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk] [--flow] "
      "[--axis x|y|z|all] [--drainage] [--water-resistivity X] [--clay-resistivity X] [--dir DIR] [--out DIR] "
      "[--prefix NAME] [--threads N] "
      "[--representative] [--fixed-search-radius] [--full-table-ranks] [--random-fitting-rows] "
      "[--boundary-from-data] [--clay-fraction X] [--lengths-from-distance] "
      "[--reach-coordination] [--partners-from-ends] [--rows-from-ends] [--lengths-from-ends] "
      "[--boundary-from-ends] [--sizes-by-spacing] [--no-wait] [--help] [--version]";

// Every option, for the hint after a misspelt one.
constexpr std::string_view optionNames[] = {"--seed",
                                            "--report",
                                            "--report-json",
                                            "--vtk",
                                            "--flow",
                                            "--drainage",
                                            "--axis",
                                            "--water-resistivity",
                                            "--clay-resistivity",
                                            "--dir",
                                            "--out",
                                            "--prefix",
                                            "--threads",
                                            "--representative",
                                            "--fixed-search-radius",
                                            "--full-table-ranks",
                                            "--random-fitting-rows",
                                            "--boundary-from-data",
                                            "--clay-fraction",
                                            "--lengths-from-distance",
                                            "--reach-coordination",
                                            "--partners-from-ends",
                                            "--rows-from-ends",
                                            "--lengths-from-ends",
                                            "--boundary-from-ends",
                                            "--sizes-by-spacing",
                                            "--no-wait",
                                            "--help",
                                            "--version"};

// The options that take a value, with what the value is.
struct ValueOption {
    std::string_view name;
    const char* value;
};
constexpr ValueOption valueOptions[] = {{"--seed", "a whole number from 0 to 4294967295"},
                                        {"--report-json", "a file name"},
                                        {"--axis", "x, y, z or all"},
                                        {"--water-resistivity", "a positive number of ohm metres"},
                                        {"--clay-resistivity", "a positive number of ohm metres"},
                                        {"--dir", "a folder"},
                                        {"--out", "a folder"},
                                        {"--prefix", "a file name"},
                                        {"--threads", "a whole number from 1 to 1024"},
                                        {"--clay-fraction", "a number from 0 to 1"}};

// A usage error: one line that ends in the usage line.
struct UsageError {
    std::string reason;
};

// What CLI11 leaves in its option variables, before it is checked.
struct RawOptions {
    std::optional<std::string> seed;
    std::optional<std::string> reportJson;
    std::optional<std::string> folder;
    std::optional<std::string> outFolder;
    std::optional<std::string> prefix;
    std::optional<std::string> threads;
    std::optional<std::string> waterResistivity;
    std::optional<std::string> clayResistivity;
    std::optional<std::string> clayFraction;
    std::optional<std::string> axis;
    bool representative = false;
};

void addOptions(CLI::App& app, CommandLineOptions& options, RawOptions& raw)
{
    app.set_help_flag();
    // Unknown arguments are reported by us, first one first.
    app.allow_extras();
    app.add_flag("-h,--help", options.showHelp);
    app.add_flag("--version", options.showVersion);
    app.add_flag("--no-wait", options.noWait);
    app.add_option("--seed", raw.seed);
    app.add_flag("--report", options.report);
    app.add_option("--report-json", raw.reportJson);
    app.add_flag("--vtk", options.vtk);
    app.add_flag("--flow", options.flow);
    app.add_option("--axis", raw.axis);
    app.add_flag("--drainage", options.drainage);
    app.add_option("--water-resistivity", raw.waterResistivity);
    app.add_option("--clay-resistivity", raw.clayResistivity);
    app.add_option("--dir", raw.folder);
    app.add_option("--out", raw.outFolder);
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
    app.add_flag("--partners-from-ends", options.model.partnersFromEnds);
    app.add_flag("--rows-from-ends", options.model.rowsFromEnds);
    app.add_flag("--lengths-from-ends", options.model.lengthsFromEnds);
    app.add_flag("--sizes-by-spacing", options.model.sizesBySpacing);
    app.add_flag("--boundary-from-ends", options.model.boundaryFromEnds);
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
    if (raw.outFolder) {
        if (raw.outFolder->empty()) {
            throw UsageError{"--out needs a folder"};
        }
        options.outFolder = *raw.outFolder;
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

void checkAxis(const std::optional<std::string>& text, CommandLineOptions& options)
{
    if (!text) {
        return;
    }
    const auto axes = axesNamed(*text);
    if (!axes) {
        throw UsageError{"--axis takes x, y, z or all, not \"" + *text + "\""};
    }
    if (!options.flow) {
        throw UsageError{"--axis needs --flow (it says along which axes the flow is solved)"};
    }
    options.flowAxes = *axes;
}

// --representative turns every model choice on (choices given beside it
// stay on); --clay-fraction X, a number from 0 to 1, then sets the clay share.
void checkModel(const RawOptions& raw, CommandLineOptions& options)
{
    if (raw.representative) {
        const ModelOptions given = options.model;
        options.model = representativeModel();
        options.model.sizesBySpacing = options.model.sizesBySpacing || given.sizesBySpacing;
        options.model.boundaryFromEnds = options.model.boundaryFromEnds || given.boundaryFromEnds;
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

// An option that takes a value given as the last argument, or followed by
// another option ("--seed --report"), names itself and what it takes.
void checkValuesPresent(int argc, const char* const* argv)
{
    for (int k = 0; k < argc; ++k) {
        const std::string_view argument = argv[k];
        for (const ValueOption& option : valueOptions) {
            if (argument != option.name) {
                continue;
            }
            const bool missing = k + 1 >= argc || std::string_view(argv[k + 1]).starts_with("--");
            if (missing) {
                throw UsageError{std::string(option.name) + " needs a value: " + option.value};
            }
            ++k;
        }
    }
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

// What the command does and its general options.
constexpr const char* generalOptions
    = "\n"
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
      "  --axis A    the axis of that flow: x (default), y, z or all three; along y and z the\n"
      "              faces of that axis get boundary pores (see the README, eqnet flow)\n"
      "  --drainage  drain the network just made (oil displacing water, as eqnet drainage\n"
      "              with its defaults) and print the curve (also in the JSON report)\n"
      "  --water-resistivity X, --clay-resistivity X\n"
      "              resistivities in ohm metres for the formation factor (default 1)\n"
      "  --dir DIR   read the inputs from DIR and write the files there (default: the\n"
      "              working directory)\n"
      "  --out DIR   write the network files (and the VTK file) into the existing folder\n"
      "              DIR instead, the inputs still read from --dir\n"
      "  --prefix NAME\n"
      "              name the network files NAME_node1.dat ... and the VTK file NAME.vtp\n"
      "              (default: EqBerea)\n"
      "  --threads N worker threads (default: the cores available); the files are the\n"
      "              same for every N\n";

// The model choices that need no further file.
constexpr const char* modelChoices
    = "Model choices (each off by default; the default run is the model as it always was):\n"
      "  --representative\n"
      "              the choices below (but --boundary-from-ends and --sizes-by-spacing), with\n"
      "              no clay: a network that flows like the sample its statistics come\n"
      "              from, at any size\n"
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
      "              free connections and distance, so that every pore gets its connections\n";

// The model choices that read throatEnds.txt, and the remaining options.
constexpr const char* endsChoices
    = "Choices that read throatEnds.txt, where each throat row sat in the sample (written by\n"
      "eqnet statistics from a network); without that file they change nothing:\n"
      "  --partners-from-ends\n"
      "              with --reach-coordination, draw a partner's size class by what is left of\n"
      "              the sample's share of throats between the two classes, and weight its\n"
      "              distance by the sample's distances between them\n"
      "  --rows-from-ends\n"
      "              give each throat a row recorded between pores of its ends' size classes\n"
      "  --lengths-from-ends\n"
      "              each interior throat's recorded conduit, scaled to its centre distance\n"
      "              (implies --lengths-from-distance)\n"
      "  --boundary-from-ends\n"
      "              widen each size class's inlet and outlet slab by how far from the face\n"
      "              the sample's boundary pores of that class lie (not in --representative)\n"
      "Choices outside --representative that need no fourth file:\n"
      "  --sizes-by-spacing\n"
      "              the placed pores trade places, the larger a pore the more room around it\n"
      "  --no-wait   end without waiting for a key (the wait happens only on a terminal)\n"
      "  --help      show this text\n"
      "  --version   show the version line and the version of eqnet\n";

// Where the other commands are described.
constexpr const char* otherCommands
    = "eqnet statistics writes these input files from a network of your own, resampled\n"
      "to any number of pores if asked: see eqnet statistics --help\n"
      "eqnet flow [PREFIX] ... computes the permeability and formation factor of a network\n"
      "(eqnet flow --help); eqnet drainage [PREFIX] ... its primary drainage curve\n"
      "(eqnet drainage --help); eqnet compare A B prints two networks side by side (eqnet compare --help).\n";

} // namespace

// The text of --help: the usage line, then the options by group.
std::string usageText()
{
    return std::string(usageLine) + generalOptions + modelChoices + endsChoices + otherCommands;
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
        checkValuesPresent(argc, argv);
        app.parse(static_cast<int>(arguments.size()), arguments.data());
        if (const auto extras = app.remaining(); !extras.empty()) {
            throw UsageError{"unknown argument \"" + extras.front() + "\""
                             + nearestOptionHint(extras.front(), optionNames)};
        }
        checkSeed(raw.seed, options);
        checkReportJson(raw.reportJson, options);
        checkFolderAndPrefix(raw, options);
        checkThreads(raw.threads, options);
        checkResistivity("--water-resistivity", raw.waterResistivity, options.flowOptions.waterResistivity);
        checkResistivity("--clay-resistivity", raw.clayResistivity, options.flowOptions.clayResistivity);
        checkModel(raw, options);
        checkAxis(raw.axis, options);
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

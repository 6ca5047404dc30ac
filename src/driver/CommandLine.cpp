/*
 * Turns the arguments of a generating run into one CommandLineOptions and builds the --help text.
 * parseCommandLine first registers flags and values with an OptionParser, tying each to a field of
 * the options or of GivenValues; the parse then fills these, and putModelTogether merges the two.
 * The handlers refer to parseCommandLine's locals, so these have to live until the parse is over.
 * A handler refuses a value by throwing UsageError, and after a failed parse the caller gets a
 * reason in error instead of options.
 */
#include "driver/CommandLine.h"

#include <string_view>

#include "driver/ArgumentValues.h"
#include "driver/OptionParser.h"
#include "driver/SubcommandArguments.h"
#include "flow/FlowAxis.h"

namespace eqnet {

namespace {

// Ends without a line break, since usageText puts generalOptions, which starts with one, right
// behind it. A new option needs an entry here, in optionNames, in one of the add functions and in
// the help texts below; nothing ties these together.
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

// Serves both the message for a missing --axis value and the one for a wrong value. Which texts
// are taken is decided by axesNamed, so the two have to agree.
constexpr const char* axisValues = "x, y, z or all";

// What the value options leave before the model's choices are put together.
struct GivenValues {
    // Both fields wait here so that the place of an option on the command line does not matter:
    // --representative replaces the whole model and would wipe out a clay share stored there
    // earlier. clayFraction is optional so that an explicit 0 differs from no option at all.
    bool representative = false;
    std::optional<double> clayFraction;
};

// Ties each flag to the bool it turns on; the values arrive later, during the parse, so options
// and given must be the caller's own objects and not copies. Each model flag touches just its own
// field, and what one choice means for another is not settled here.
void addFlags(OptionParser& parser, CommandLineOptions& options, GivenValues& given)
{
    ModelOptions& model = options.model;
    parser.flag("--help", options.showHelp, "-h").flag("--version", options.showVersion);
    parser.flag("--no-wait", options.noWait).flag("--report", options.report).flag("--vtk", options.vtk);
    parser.flag("--flow", options.flow).flag("--drainage", options.drainage);
    parser.flag("--representative", given.representative).flag("--fixed-search-radius", model.fixedSearchRadius);
    parser.flag("--full-table-ranks", model.fullTableRanks).flag("--random-fitting-rows", model.randomFittingRows);
    parser.flag("--boundary-from-data", model.boundaryFromData);
    parser.flag("--lengths-from-distance", model.lengthsFromDistance);
    parser.flag("--reach-coordination", model.reachCoordination);
    parser.flag("--partners-from-ends", model.partnersFromEnds).flag("--rows-from-ends", model.rowsFromEnds);
    parser.flag("--lengths-from-ends", model.lengthsFromEnds).flag("--sizes-by-spacing", model.sizesBySpacing);
    parser.flag("--boundary-from-ends", model.boundaryFromEnds);
}

// Registers the seed and the options that say where results go. The lambdas capture options by
// reference; as it is itself a reference, they reach the caller's object and stay valid after this
// function returns.
void addOutputValues(OptionParser& parser, CommandLineOptions& options)
{
    // The message and the check share seedRange, so they cannot drift apart. The cast keeps the
    // value as long as that range stays within 32 bits.
    parser.value("--seed", needsValue("--seed", wholeNumberText(seedRange)), [&](const std::string& text) {
        options.seed = static_cast<std::uint32_t>(wholeValue("--seed", text, seedRange));
    });
    parser.value("--report-json", needsValue("--report-json", "a file name"), [&](const std::string& text) {
        if (!isFileArgument(text)) {
            throw UsageError{text.empty() ? "--report-json needs a file name"
                                          : "--report-json needs a file name, not the option \"" + text + "\""};
        }
        options.reportJsonPath = std::filesystem::path(text);
    });
    for (const char* name : {"--dir", "--out"}) {
        // name is captured by value because the loop variable is gone by the time the handler
        // runs. The conditional at the end picks the path to assign to, and emplace runs for --out
        // alone, so after just --dir outFolder stays empty and still says that no other folder was
        // asked for.
        parser.value(name, needsValue(name, "a folder"), [&options, name](const std::string& text) {
            if (!isFolderArgument(text)) {
                throw UsageError{std::string(name) + " needs a folder"};
            }
            (std::string_view(name) == "--dir" ? options.folder : options.outFolder.emplace()) = text;
        });
    }
    // A slash is refused anywhere in the text, so "runs/a" fails and "a.b" passes. "." and ".."
    // are refused as whole texts, because they name folders; "..a" is taken.
    parser.value("--prefix", needsValue("--prefix", "a file name"), [&](const std::string& text) {
        // A name, not a path: the folder is --dir's.
        if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos) {
            throw UsageError{"--prefix takes a file name without a folder, not \"" + text + "\""};
        }
        options.prefix = text;
    });
}

// Registers the values that steer the run itself. The clay share goes to given and the others to
// options, because only the clay share competes with the --representative preset.
void addRunValues(OptionParser& parser, CommandLineOptions& options, GivenValues& given)
{
    parser.value("--threads", needsValue("--threads", wholeNumberText(threadRange)), [&](const std::string& text) {
        options.threads = static_cast<unsigned>(wholeValue("--threads", text, threadRange));
    });
    addResistivities(parser, options.flowOptions, " needs a value: ");
    parser.value("--clay-fraction", needsValue("--clay-fraction", clayFractionNumber.expected),
                 [&](const std::string& text) {
                     given.clayFraction = numberValue("--clay-fraction", text, clayFractionNumber);
                 });
    parser.value("--axis", needsValue("--axis", axisValues), [&](const std::string& text) {
        // The name is tested before the need for --flow, so an unknown axis without --flow is
        // reported as a wrong value and not as a missing flag.
        const auto axes = axesNamed(text);
        if (!axes) {
            throw UsageError{takesReason("--axis", axisValues, text)};
        }
        // Reads what the --flow flag stored, so the flags have to be in place before this handler
        // runs; otherwise "--axis y --flow" would be refused although both are given.
        if (!options.flow) {
            throw UsageError{"--axis needs --flow (it says along which axes the flow is solved)"};
        }
        // Replaces the default list, which holds x, instead of adding to it: "--axis y" solves
        // along y alone.
        options.flowAxes = *axes;
    });
}

// --representative turns every model choice on (choices given beside it
// stay on); --clay-fraction X then sets the clay share.
void putModelTogether(const GivenValues& given, ModelOptions& model)
{
    // The copy is needed because the next assignment replaces every field. Two flags are merged
    // back, the ones the help names as outside --representative: with --sizes-by-spacing beside
    // it, the preset's false || the chosen true leaves the choice on. Another choice that the
    // preset leaves off would need its own line here, or its flag would be lost.
    if (given.representative) {
        const ModelOptions chosen = model;
        model = representativeModel();
        model.sizesBySpacing = model.sizesBySpacing || chosen.sizesBySpacing;
        model.boundaryFromEnds = model.boundaryFromEnds || chosen.boundaryFromEnds;
    }
    // Comes after the preset so that the explicit share wins: --representative --clay-fraction 0.2
    // ends at 0.2, not at the preset's 0. Without the option the model keeps the share it has.
    if (given.clayFraction) {
        model.clayFraction = *given.clayFraction;
    }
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
      "              write the report's figures to FILE as JSON (- for standard output);\n"
      "              a relative FILE is taken in the --dir folder\n"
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
    // The conversion to std::string comes first because two plain char pointers cannot be added.
    // Each group after the usage line ends with a line break, so the next one starts on its own
    // line.
    return std::string(usageLine) + generalOptions + modelChoices + endsChoices + otherCommands;
}

// Requests for help or the version come back as ordinary options; acting on showHelp and
// showVersion is left to the caller. When the parse fails, the half-filled options are dropped.
std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::string& error)
{
    // Both are declared before the parser, which refers to them, so that they outlive it.
    CommandLineOptions options;
    GivenValues given;
    OptionParser parser(OptionParser::Words::grouped);
    addFlags(parser, options, given);
    // The values are checked in this order.
    addOutputValues(parser, options);
    addRunValues(parser, options, given);
    parser.hintNames({std::begin(optionNames), std::end(optionNames)});
    if (!parser.parse(argc, argv, "eqnet", usageLine, error)) {
        return std::nullopt;
    }
    // Has to follow the parse, which fills given. Merging once at the end gives the same model in
    // whichever order the options stood.
    putModelTogether(given, options.model);
    return options;
}

} // namespace eqnet

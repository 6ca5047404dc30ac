/*
 * Feeds hand-made argument lists to parseCommandLine and checks what comes back: options for an
 * accepted list, or no value and a one-line error for a refused one. The accepting table pairs a
 * list with a predicate over the parsed options, and the rejecting table pairs a list with a piece
 * of text that the error must hold. Both loops create a fresh error string per case, so text from
 * one case cannot satisfy the next. A last test searches the usage text for the option names,
 * apart from any parsing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/CommandLine.h"

namespace eqnet {
namespace {

// The lists hold just the words after the program name, so an empty list stands for a run without
// arguments. The parser takes an int count, hence the cast from the vector's size. The unnamed
// namespace keeps this helper apart from the parse functions of the other tests.
std::optional<CommandLineOptions> parse(const std::vector<const char*>& arguments, std::string& error)
{
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), error);
}

TEST(CommandLine, DefaultsAreTheRunWithoutArguments)
{
    std::string error;
    const auto none = parse({}, error);
    ASSERT_TRUE(none);
    // An unset seed is different from a seed of 0: the next test accepts --seed 0 and expects the
    // value 0.
    EXPECT_FALSE(none->seed);
    EXPECT_FALSE(none->showHelp);
    EXPECT_FALSE(none->showVersion);
    EXPECT_FALSE(none->report);
    EXPECT_FALSE(none->vtk);
    EXPECT_FALSE(none->reportJsonPath);
    EXPECT_EQ(none->folder, std::filesystem::path("."));
    EXPECT_EQ(none->prefix, "EqBerea");
    // 0 is the value when --threads is absent. The option itself refuses 0, as the rejecting table
    // checks, so the two cannot be confused.
    EXPECT_EQ(none->threads, 0u);
    // The model choices are joined with ||, so a single one that is on by default fails the check.
    EXPECT_FALSE(none->model.fixedSearchRadius || none->model.fullTableRanks || none->model.randomFittingRows
                 || none->model.boundaryFromData || none->model.clayFraction || none->model.lengthsFromDistance
                 || none->model.reachCoordination);
}

TEST(CommandLine, AcceptsEveryOptionInEitherForm)
{
    // The predicates are generic lambdas, each with its own type; std::function gives them one
    // type so that they fit in a table.
    struct Case {
        std::vector<const char*> arguments;
        std::function<bool(const CommandLineOptions&)> holds;
    };
    // 4294967295 is 2^32 - 1, the largest seed taken, tried both as a separate word and after an
    // equals sign. A repeated option is no error: of --seed 1 --seed 2 the last one stays. Several
    // single-switch cases also check that a neighbouring switch stayed off, which would catch an
    // option wired to the wrong field.
    const std::vector<Case> cases = {
        {{"--seed", "4294967295"}, [](const auto& o) { return o.seed == 4294967295u; }},
        {{"--seed=4294967295"}, [](const auto& o) { return o.seed == 4294967295u; }},
        {{"--seed", "0"}, [](const auto& o) { return o.seed == 0u; }},
        {{"--seed", "1", "--seed", "2"}, [](const auto& o) { return o.seed == 2u; }},
        {{"--help"}, [](const auto& o) { return o.showHelp; }},
        {{"-h"}, [](const auto& o) { return o.showHelp; }},
        {{"--version"}, [](const auto& o) { return o.showVersion; }},
        {{"--no-wait"}, [](const auto& o) { return o.noWait && !o.showVersion; }},
        {{"--report", "--report-json", "out/r.json", "--vtk"},
         [](const auto& o) { return o.report && o.vtk && o.reportJsonPath == std::filesystem::path("out/r.json"); }},
        {{"--vtk", "--report-json=out/r.json", "--report"},
         [](const auto& o) { return o.report && o.vtk && o.reportJsonPath == std::filesystem::path("out/r.json"); }},
        {{"--dir", "runs/a", "--prefix", "Sample"},
         [](const auto& o) {
             // --dir leaves outFolder unset instead of copying the folder into it, so a given
             // --out can still be told from a missing one.
             return o.folder == std::filesystem::path("runs/a") && o.prefix == "Sample" && !o.outFolder;
         }},
        {{"--dir", "runs/a", "--out", "nets/1"},
         [](const auto& o) {
             return o.folder == std::filesystem::path("runs/a") && o.outFolder == std::filesystem::path("nets/1");
         }},
        {{"--threads", "1"}, [](const auto& o) { return o.threads == 1u; }},
        {{"--threads=16"}, [](const auto& o) { return o.threads == 16u; }},
        {{"--flow"},
         [](const auto& o) {
             // --flow without --axis solves for x alone, and the water resistivity is then 1.0.
             return o.flow && o.flowOptions.waterResistivity == 1.0 && o.flowAxes == std::vector<FlowAxis>{FlowAxis::x};
         }},
        {{"--flow", "--axis", "all"},
         [](const auto& o) {
             // The word all becomes three entries, and comparing vectors fixes their order as x,
             // y, z too.
             return o.flowAxes == std::vector<FlowAxis>{FlowAxis::x, FlowAxis::y, FlowAxis::z};
         }},
        {{"--axis=y", "--flow"}, [](const auto& o) { return o.flowAxes == std::vector<FlowAxis>{FlowAxis::y}; }},
        {{"--flow", "--water-resistivity", "0.25", "--clay-resistivity=4e1"},
         [](const auto& o) { return o.flowOptions.waterResistivity == 0.25 && o.flowOptions.clayResistivity == 40.0; }},
        {{"--fixed-search-radius"},
         [](const auto& o) { return o.model.fixedSearchRadius && !o.model.fullTableRanks && !o.model.clayFraction; }},
        {{"--full-table-ranks"}, [](const auto& o) { return o.model.fullTableRanks && !o.model.randomFittingRows; }},
        {{"--random-fitting-rows"}, [](const auto& o) { return o.model.randomFittingRows && !o.model.fullTableRanks; }},
        {{"--boundary-from-data"},
         [](const auto& o) { return o.model.boundaryFromData && !o.model.reachCoordination; }},
        {{"--lengths-from-distance"},
         [](const auto& o) { return o.model.lengthsFromDistance && !o.model.boundaryFromData; }},
        {{"--reach-coordination"},
         [](const auto& o) { return o.model.reachCoordination && !o.model.lengthsFromDistance; }},
        {{"--clay-fraction", "0.25"},
         [](const auto& o) { return o.model.clayFraction == 0.25 && !o.model.fixedSearchRadius; }},
        {{"--clay-fraction=1"}, [](const auto& o) { return o.model.clayFraction == 1.0; }},
        {{"--representative"},
         [](const auto& o) {
             // --representative is a shorthand: it turns on six switches and sets the clay
             // fraction to 0.0. A new model choice that belongs to it has to be added here as
             // well.
             return o.model.fixedSearchRadius && o.model.fullTableRanks && o.model.randomFittingRows
                 && o.model.boundaryFromData && o.model.clayFraction == 0.0 && o.model.lengthsFromDistance
                 && o.model.reachCoordination;
         }},
        // An explicit clay share wins over --representative's 0, in either order.
        {{"--clay-fraction", "0.1", "--representative"},
         [](const auto& o) { return o.model.clayFraction == 0.1 && o.model.reachCoordination; }},
        {{"--representative", "--clay-fraction", "0.1"},
         [](const auto& o) { return o.model.clayFraction == 0.1 && o.model.reachCoordination; }},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parse(c.arguments, error);
        // The assertion ends the test on a refused list, because the next line dereferences the
        // options. Printing arguments[0] needs a list with at least one word, so the empty list is
        // tested on its own above.
        ASSERT_TRUE(options) << c.arguments[0] << ": " << error;
        EXPECT_TRUE(c.holds(*options)) << c.arguments[0];
    }
}

// Each bad argument list gives one line that names what is wrong and ends in
// the usage line.
TEST(CommandLine, RejectsUnknownAndMalformedArgumentsInOneLine)
{
    // Where the fault is a bad value or an unknown word, named includes the quotation marks.
    // Searching for "-1" with its quotes finds the word as typed, not the same characters
    // somewhere else in the message.
    struct Case {
        std::vector<const char*> arguments;
        const char* named;
    };
    // 4294967296 is one above the largest seed and must be refused, not wrapped to 0.
    // --report-json followed by --vtk counts as a missing file name, so the option does not
    // swallow the next one. The entries near the end spell out longer parts of the message, such
    // as the accepted range or the suggested name, where the earlier ones look just for the option
    // or value.
    const std::vector<Case> cases = {
        {{"--sed", "5"}, "\"--sed\""},
        {{"--seed"}, "--seed"},
        {{"--seed", "4294967296"}, "\"4294967296\""},
        {{"--seed", "-1"}, "\"-1\""},
        {{"--seed", "+5"}, "\"+5\""},
        {{"--seed", "5x"}, "\"5x\""},
        {{"--seed="}, "--seed"},
        {{"extra"}, "\"extra\""},
        {{"--seed", "1", "--bogus"}, "\"--bogus\""},
        {{"--report-json"}, "--report-json"},
        {{"--report-json="}, "--report-json"},
        {{"--report-json", "--vtk"}, "--report-json"},
        {{"--vtk", "--report-json"}, "--report-json"},
        {{"--reports"}, "\"--reports\""},
        {{"--dir"}, "--dir"},
        {{"--dir="}, "--dir"},
        {{"--out"}, "--out"},
        {{"--out="}, "--out"},
        {{"--prefix", "a/b"}, "\"a/b\""},
        {{"--prefix", ".."}, "\"..\""},
        {{"--prefix="}, "--prefix"},
        {{"--threads", "0"}, "\"0\""},
        {{"--threads", "two"}, "\"two\""},
        {{"--water-resistivity", "0"}, "\"0\""},
        {{"--clay-resistivity", "-1"}, "\"-1\""},
        {{"--clay-resistivity", "nan"}, "\"nan\""},
        {{"--clay-fraction"}, "--clay-fraction"},
        {{"--clay-fraction", "1.5"}, "\"1.5\""},
        {{"--clay-fraction", "-0.1"}, "\"-0.1\""},
        {{"--clay-fraction", "nan"}, "\"nan\""},
        {{"--clay-fraction", "0.3x"}, "\"0.3x\""},
        // A missing value names its option and what it takes, also when
        // another option follows; a misspelt option gets the nearest name.
        {{"--seed"}, "--seed needs a value: a whole number from 0 to 4294967295"},
        {{"--seed", "--report"}, "--seed needs a value: a whole number"},
        {{"--threads"}, "--threads needs a value: a whole number from 1 to 1024"},
        {{"--represntative"}, "unknown argument \"--represntative\"; did you mean --representative?"},
        {{"--sed=4"}, "unknown argument \"--sed=4\"; did you mean --seed?"},
        {{"--no-wiat"}, "did you mean --no-wait?"},
        {{"--flow", "--axis", "w"}, "--axis takes x, y, z or all, not \"w\""},
        {{"--axis", "y"}, "--axis needs --flow"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.arguments, error)) << c.arguments[0];
        // rfind with start position 0 can match at index 0 alone, so this tests that the message
        // begins with the program's name.
        EXPECT_EQ(error.rfind("eqnet: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        // Just the beginning of the usage line is compared, so options listed further along can
        // change without touching this test.
        EXPECT_NE(error.find("; usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk]"), std::string::npos)
            << error;
        // The parser returns the message without a closing newline; a newline anywhere in it fails
        // the check.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(CommandLine, UsageTextNamesEveryOption)
{
    const std::string usage = usageText();
    EXPECT_EQ(usage.rfind("usage: eqnet", 0), 0u);
    // The search is for plain text, not whole words. "--report " carries a trailing space so that
    // --report-json cannot stand in for it, and entries such as "--seed N" fix the name of the
    // value along with the option.
    for (const char* option : {"--seed N",
                               "--report ",
                               "--report-json FILE",
                               "--vtk ",
                               "--dir DIR",
                               "--out DIR",
                               "--prefix NAME",
                               "--threads N",
                               "--flow",
                               "--water-resistivity X",
                               "--representative",
                               "--fixed-search-radius",
                               "--full-table-ranks",
                               "--random-fitting-rows",
                               "--boundary-from-data",
                               "--clay-fraction X",
                               "--lengths-from-distance",
                               "--reach-coordination",
                               "--no-wait",
                               "--help",
                               "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
} // namespace eqnet

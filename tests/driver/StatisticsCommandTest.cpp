/*
 * Tests the statistics command at three levels: runStatisticsCommand called directly with an
 * options struct, parseStatisticsCommandLine on word lists, and the built program in a child
 * process. Most tests write a small source of four pore rows and six throat rows into a temporary
 * folder, let the command write into another and read the result back. Without a pore count the
 * rows are copied in order; with one they are drawn at random from the source, repeatably for a
 * given seed. Failing runs are compared with snapshots taken beforehand, and the last test lets
 * several processes write into one folder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunFolder.h"
#include "driver/StatisticsCommand.h"
#include "input/StatisticsFolder.h"

namespace eqnet {
namespace {

using testing::runEqnet;
using testing::RunFolder;
using testing::RunResult;

// As RunFolder::entries lists them, sorted.
const std::vector<std::string> statisticsFiles{"PoreData.txt", "default.dat", "throatData.txt"};

// Four pore rows and six throat rows, each row told apart by its radius;
// the lines after the counts' rows are never read.
void writeSource(const RunFolder& folder)
{
    // The counts 4 and 6 decide how many rows are read, so they must agree with the rows below.
    // The box is 0.001 m x 0.002 m x 0.0005 m, or 1e-9 m3, which keeps the porosity easy to work
    // out by hand.
    folder.write("default.dat", "Network dimensions X Y Z\n0.001 0.002 0.0005\nPores Throats\n4 6\n");
    folder.write("PoreData.txt",
                 "3 1e-13 1e-05 0.03 2e-05\n"
                 "1 2.5e-14 6.5e-06 0.021 1.5e-05\n"
                 "0 4e-15 3e-06 0.04 1e-05\n"
                 "6 7.25e-13 2.75e-05 0.025 4.5e-05\n"
                 "9 9 9 9 9\n");
    folder.write("throatData.txt",
                 "1e-06 0.03 0.0001 3e-05 1e-15\n"
                 "2e-06 0.031 0.00012 3.5e-05 2e-15\n"
                 "3e-06 0.032 0.00014 4e-05 3e-15\n"
                 "4e-06 0.033 0.00016 4.5e-05 4e-15\n"
                 "5e-06 0.034 0.00018 5e-05 5e-15\n"
                 "6e-06 0.035 0.0002 5.5e-05 6e-15\n");
}

struct CommandRun {
    // -1 is neither of the statuses the tests expect, 0 and 1, so a status that was never set
    // cannot pass for a result.
    int status = -1;
    std::string printed;
};

// The command writes both its summary and its error line to the stream it is given. Catching them
// in a string lets the tests compare the text exactly.
CommandRun runCommand(const StatisticsCommandOptions& options)
{
    std::ostringstream out;
    CommandRun run;
    run.status = runStatisticsCommand(options, out);
    run.printed = out.str();
    return run;
}

// Sets just the two folders. The pore count and the seed stay unset, which means a plain copy;
// tests that draw set them afterwards. Separate folders keep the source unchanged, so one source
// can serve several runs.
StatisticsCommandOptions fromFolder(const RunFolder& source, const RunFolder& target)
{
    StatisticsCommandOptions options;
    options.fromFolder = source.path();
    options.outFolder = target.path();
    return options;
}

std::map<std::string, std::string> snapshot(const RunFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : folder.entries()) {
        // Folders are left out because they have no content to read, and one failure case puts a
        // folder in the place of a file. Tests that care about such names compare entries() as
        // well.
        if (std::filesystem::is_regular_file(folder.path() / name)) {
            files[name] = folder.read(name);
        }
    }
    return files;
}

// The numbers are compared exactly, without a tolerance: writing a value and reading it back has
// to give the same double.
void expectSameStatistics(const Statistics& a, const Statistics& b)
{
    EXPECT_EQ(a.lengthX, b.lengthX);
    EXPECT_EQ(a.lengthY, b.lengthY);
    EXPECT_EQ(a.lengthZ, b.lengthZ);
    // The sizes are asserted before the loops index both sides with one counter. A failed
    // assertion leaves just this function, and the calling test goes on.
    ASSERT_EQ(a.pores.size(), b.pores.size());
    ASSERT_EQ(a.throats.size(), b.throats.size());
    for (std::size_t k = 0; k < a.pores.size(); ++k) {
        EXPECT_EQ(a.pores[k].coordinationNumber, b.pores[k].coordinationNumber) << "pore row " << k + 1;
        EXPECT_EQ(a.pores[k].volume, b.pores[k].volume) << "pore row " << k + 1;
        EXPECT_EQ(a.pores[k].radius, b.pores[k].radius) << "pore row " << k + 1;
        EXPECT_EQ(a.pores[k].shapeFactor, b.pores[k].shapeFactor) << "pore row " << k + 1;
        EXPECT_EQ(a.pores[k].length, b.pores[k].length) << "pore row " << k + 1;
    }
    for (std::size_t k = 0; k < a.throats.size(); ++k) {
        EXPECT_EQ(a.throats[k].radius, b.throats[k].radius) << "throat row " << k + 1;
        EXPECT_EQ(a.throats[k].shapeFactor, b.throats[k].shapeFactor) << "throat row " << k + 1;
        EXPECT_EQ(a.throats[k].totalLength, b.throats[k].totalLength) << "throat row " << k + 1;
        EXPECT_EQ(a.throats[k].length, b.throats[k].length) << "throat row " << k + 1;
        EXPECT_EQ(a.throats[k].volume, b.throats[k].volume) << "throat row " << k + 1;
    }
}

TEST(StatisticsCommand, WithoutPoresWritesTheSourceRowsInOrderAndSummarises)
{
    RunFolder source;
    RunFolder target;
    writeSource(source);
    // No pore count is set, so nothing is drawn and no seed is printed in the summary.
    const CommandRun run = runCommand(fromFolder(source, target));
    ASSERT_EQ(run.status, 0) << run.printed;
    expectSameStatistics(readStatisticsFolder(target.path()), readStatisticsFolder(source.path()));
    // Shortest form: 5e-04 is one character shorter than 0.0005.
    EXPECT_EQ(target.read("default.dat"), "Network dimensions X Y Z\n0.001 0.002 5e-04\nPores Throats\n4 6\n");
    EXPECT_EQ(target.entries(), statisticsFiles) << "a temporary file was left behind";

    // Mean coordination (3 + 1 + 0 + 6) / 4; porosity: the volume sums over 1e-9 m3.
    const std::string expected = "Sample: statistics in \"" + source.path().string()
        + "\"\n"
          "  pores               4\n"
          "  throats             6\n"
          "  box                 0.001 m x 0.002 m x 0.0005 m\n"
          "  mean coordination   2.5\n"
          "  porosity            0.000875\n"
          "Wrote default.dat, PoreData.txt and throatData.txt into \""
        + target.path().string()
        + "\"\n"
          "  pores               4 (the sample's own rows)\n"
          "  throats             6\n"
          "  box                 0.001 m x 0.002 m x 0.0005 m\n"
          "  mean coordination   2.5\n"
          "  porosity            0.000875\n";
    // The pore volumes add up to 8.54e-13 m3 and the throat volumes to 2.1e-14 m3. Together that
    // is 8.75e-13 m3, and divided by the box of 1e-9 m3 it gives the porosity 0.000875. The same
    // figures appear twice because a copy has the statistics of its source.
    EXPECT_EQ(run.printed, expected);
}

// Six throat places, one for each throat row, told apart by their distance
// (in the shortest form the writer gives back).
const char* const sourcePlaces = "-1 1e-05 0 1e-05 2e-05 3e-05\n"
                                 "0 1e-05 6.5e-06 1e-04 1e-05 2e-05\n"
                                 "0 3e-06 2.75e-05 2e-04 1e-05 2e-05\n"
                                 "0 6.5e-06 6.5e-06 3e-04 1e-05 2e-05\n"
                                 "0 1e-05 2.75e-05 4e-04 1e-05 2e-05\n"
                                 "1 2.75e-05 0 5e-04 4e-05 3e-05\n";

TEST(StatisticsCommand, TheThroatPlacesAreCopiedAndResampledWithTheirRows)
{
    RunFolder source;
    RunFolder target;
    writeSource(source);
    source.write("throatEnds.txt", sourcePlaces);
    const CommandRun copy = runCommand(fromFolder(source, target));
    ASSERT_EQ(copy.status, 0) << copy.printed;
    // The copy matches byte for byte because the source text already uses the number form of the
    // writer. A longer spelling of the same value would come back shortened.
    EXPECT_EQ(target.read("throatEnds.txt"), sourcePlaces);
    // The line that lists the written files names throatEnds.txt as the fourth just when there are
    // places to write.
    EXPECT_NE(copy.printed.find("Wrote default.dat, PoreData.txt, throatData.txt and throatEnds.txt into"),
              std::string::npos)
        << copy.printed;

    RunFolder drawn;
    StatisticsCommandOptions options = fromFolder(source, drawn);
    // 12 pores are three times the source's 4, so 3 x 6 = 18 throats are expected, each with its
    // place.
    options.pores = 12;
    options.seed = 4;
    ASSERT_EQ(runCommand(options).status, 0);
    const Statistics statistics = readStatisticsFolder(drawn.path());
    ASSERT_EQ(statistics.throatEnds.size(), 18u);
    for (std::size_t k = 0; k < statistics.throats.size(); ++k) {
        // Throat row r (radius r µm) sat r - 1 tenths of a millimetre away (the first 10 µm).
        const double row = std::round(statistics.throats[k].radius / 1e-6);
        const double distance = row == 1 ? 1e-5 : 1e-4 * (row - 1);
        // Row 3 should lie at 1e-4 x 2 = 2e-4. A throat paired with the place of another row would
        // show a different distance. The product can differ from the parsed text in its last bits,
        // so this comparison allows a few units in the last place.
        EXPECT_DOUBLE_EQ(statistics.throatEnds[k].distance, distance) << k;
    }
}

TEST(StatisticsCommand, SameSeedSameFilesAndAGivenSeedIsPrinted)
{
    RunFolder source;
    writeSource(source);
    RunFolder first;
    RunFolder second;
    RunFolder other;
    StatisticsCommandOptions options = fromFolder(source, first);
    options.pores = 32;
    options.seed = 4242;
    const CommandRun run = runCommand(options);
    ASSERT_EQ(run.status, 0) << run.printed;
    // The line repeats the seed inside a ready-made option, so the user can copy it to draw the
    // same files again.
    EXPECT_NE(run.printed.find("  seed                4242 (--seed 4242 draws the same files)\n"), std::string::npos)
        << run.printed;
    // Just the folder changes between the first two runs, so equal snapshots show that the output
    // does not depend on where it is written.
    options.outFolder = second.path();
    ASSERT_EQ(runCommand(options).status, 0);
    options.seed = 4243;
    options.outFolder = other.path();
    ASSERT_EQ(runCommand(options).status, 0);

    EXPECT_EQ(snapshot(first), snapshot(second));
    // The seed decides which rows are drawn, not how many or how large the box is, so default.dat
    // is the same for both seeds while the two row files differ.
    EXPECT_EQ(first.read("default.dat"), other.read("default.dat"));
    EXPECT_NE(first.read("PoreData.txt"), other.read("PoreData.txt"));
    EXPECT_NE(first.read("throatData.txt"), other.read("throatData.txt"));
}

TEST(StatisticsCommand, WithoutASeedTheDeviceSeedIsPrintedAndRepeatsTheDraw)
{
    RunFolder source;
    writeSource(source);
    RunFolder first;
    RunFolder again;
    StatisticsCommandOptions options = fromFolder(source, first);
    options.pores = 50;
    // With a pore count but no seed the command picks one itself and has to print it, or the draw
    // could not be repeated.
    const CommandRun run = runCommand(options);
    ASSERT_EQ(run.status, 0) << run.printed;
    const std::string label = "  seed                ";
    const auto at = run.printed.find(label);
    ASSERT_NE(at, std::string::npos) << run.printed;
    // The seed runs from the end of the label to the next space. The length is that space's
    // position less the label's position and length, so the text in parentheses behind it is left
    // out.
    const std::string seedText
        = run.printed.substr(at + label.size(), run.printed.find(' ', at + label.size()) - at - label.size());

    // Passing the printed text through the parser shows that it is a valid --seed value as it
    // stands. The count 6 must match the words in the list. The temporary vector lives until the
    // call returns, so its data pointer is valid during parsing.
    const StatisticsCommandLine parsed = parseStatisticsCommandLine(
        6, std::vector<const char*>{"--from", ".", "--pores", "50", "--seed", seedText.c_str()}.data());
    ASSERT_TRUE(parsed.options) << parsed.error;
    options.seed = parsed.options->seed;
    options.outFolder = again.path();
    ASSERT_EQ(runCommand(options).status, 0);
    EXPECT_EQ(snapshot(first), snapshot(again));
}

TEST(StatisticsCommand, EightTimesThePoresDoublesTheBoxAndDrawsOnlySourceRows)
{
    RunFolder source;
    writeSource(source);
    RunFolder target;
    StatisticsCommandOptions options = fromFolder(source, target);
    // 32 pores are eight times the source's 4. The pore density stays the same if each edge grows
    // by the cube root of 8, which is 2, and the 6 throats become 48.
    options.pores = 32;
    options.seed = 1;
    ASSERT_EQ(runCommand(options).status, 0);
    const Statistics sample = readStatisticsFolder(source.path());
    const Statistics drawn = readStatisticsFolder(target.path());
    // Doubling changes just the exponent of a double, so the edges can be compared exactly.
    EXPECT_EQ(drawn.lengthX, 0.002);
    EXPECT_EQ(drawn.lengthY, 0.004);
    EXPECT_EQ(drawn.lengthZ, 0.001);
    ASSERT_EQ(drawn.pores.size(), 32u);
    ASSERT_EQ(drawn.throats.size(), 48u);
    for (const PoreDataRow& row : drawn.pores) {
        // All five fields must match one and the same source row. A row put together from the
        // columns of different rows would fail, although each of its values occurs in the source.
        EXPECT_TRUE(std::any_of(sample.pores.begin(), sample.pores.end(), [&](const PoreDataRow& s) {
            return s.coordinationNumber == row.coordinationNumber && s.volume == row.volume && s.radius == row.radius
                && s.shapeFactor == row.shapeFactor && s.length == row.length;
        }));
    }
    for (const ThroatDataRow& row : drawn.throats) {
        EXPECT_TRUE(std::any_of(sample.throats.begin(), sample.throats.end(), [&](const ThroatDataRow& s) {
            return s.radius == row.radius && s.shapeFactor == row.shapeFactor && s.totalLength == row.totalLength
                && s.length == row.length && s.volume == row.volume;
        }));
    }
}

// Each failure: status 1, one line, and the output folder exactly as before.
TEST(StatisticsCommand, FailuresAreOneLineAndLeaveTheOutputFolderAsItWas)
{
    // One way to make the command fail: prepare changes the folders or the options, and
    // messageStart is the line expected from it. prepare is a plain function pointer, which works
    // because the lambdas capture nothing and get what they need as arguments.
    struct Case {
        const char* what;
        void (*prepare)(const RunFolder& source, const RunFolder& target, StatisticsCommandOptions& options);
        std::string messageStart; // after the folder paths are put in
    };
    // The cases are independent, since each gets new folders below. @S and @T stand for the source
    // and target folders, whose paths are known just at run time.
    const Case cases[] = {
        {"output folder missing",
         [](const RunFolder&, const RunFolder& target, StatisticsCommandOptions& options) {
             options.outFolder = target.path() / "missing";
         },
         "output folder \"@T/missing\" does not exist; expected an existing folder (--out)"},
        {"output folder is a file",
         [](const RunFolder&, const RunFolder& target, StatisticsCommandOptions& options) {
             target.write("plain", "x");
             options.outFolder = target.path() / "plain";
         },
         "output folder \"@T/plain\" is not a folder; expected an existing folder (--out)"},
        {"a target is a folder",
         [](const RunFolder&, const RunFolder& target, StatisticsCommandOptions&) {
             // A folder cannot be replaced by a file, and the clash is on the last of the three
             // names. The two old files must still be unchanged, so the command has to find this
             // before it replaces anything.
             std::filesystem::create_directory(target.path() / "throatData.txt");
         },
         "\"@T/throatData.txt\" exists and is not a file; expected a file to replace"},
        {"the output folder is /dev",
         [](const RunFolder&, const RunFolder&, StatisticsCommandOptions& options) { options.outFolder = "/dev"; },
         "\"/dev/default.dat\": this is a name in /dev; expected a regular file to replace, or no file of that name"},
        {"source folder missing",
         [](const RunFolder& source, const RunFolder&, StatisticsCommandOptions& options) {
             options.fromFolder = source.path() / "missing";
         },
         "statistics folder \"@S/missing\" does not exist; expected a folder with default.dat, PoreData.txt and "
         "throatData.txt (--from)"},
        {"source throat file missing",
         [](const RunFolder& source, const RunFolder&, StatisticsCommandOptions&) {
             std::filesystem::remove(source.path() / "throatData.txt");
         },
         "@S/throatData.txt: cannot be read; expected the throat statistics"},
        {"source pore row bad",
         [](const RunFolder& source, const RunFolder&, StatisticsCommandOptions&) {
             source.write("PoreData.txt", "3 1e-13 1e-05 0.03 2e-05\n2.5 1 1 1 1\n");
         },
         "@S/PoreData.txt, line 2, row 2, column 1 (coordination number): expected a whole number, found \"2.5\""},
        {"statistics without places beside the places of others",
         [](const RunFolder&, const RunFolder& target, StatisticsCommandOptions&) {
             // The source has no throatEnds.txt here. Writing the other files beside the old one
             // would pair new throats with places that belong to different rows, so the command
             // refuses.
             target.write("throatEnds.txt", sourcePlaces);
         },
         "\"@T/throatEnds.txt\" belongs to other statistics and these have no throat places to replace it; "
         "expected it removed, or another folder (--out)"},
        {"a bad throat place",
         [](const RunFolder& source, const RunFolder&, StatisticsCommandOptions&) {
             // The row has five numbers where six are needed, so the fault is the missing column 6
             // of row 1, although the file ends there.
             source.write("throatEnds.txt", "0 1 1 1 1\n");
         },
         "@S/throatEnds.txt, row 1, column 6 (side length 2): expected a number, found the end of the file after "
         "line 1 (the run needs 6 rows)"},
        {"source with no pores to draw from",
         [](const RunFolder& source, const RunFolder&, StatisticsCommandOptions& options) {
             source.write("default.dat", "Network dimensions X Y Z\n0.001 0.002 0.0005\nPores Throats\n0 6\n");
             // The pore count makes the command draw, and a source of 0 pores leaves it nothing to
             // choose from.
             options.pores = 10;
         },
         "the sample has no pore rows to draw from; expected at least one pore"},
    };
    for (const Case& c : cases) {
        RunFolder source;
        RunFolder target;
        writeSource(source);
        // Old content is put in two of the target files, and throatData.txt is left out. A failed
        // run that wrote too early would show as changed text or as a new name.
        target.write("default.dat", "old default\n");
        target.write("PoreData.txt", "old pores\n");
        StatisticsCommandOptions options = fromFolder(source, target);
        c.prepare(source, target, options);
        // Taken after prepare, so that changes made by the case itself count as the state before
        // the run.
        const auto before = snapshot(target);
        // The list of names covers what the snapshot leaves out, such as folders, and would show a
        // temporary file left behind.
        const auto entries = target.entries();

        const CommandRun run = runCommand(options);
        EXPECT_EQ(run.status, 1) << c.what;
        std::string expected = c.messageStart + "\n";
        for (const auto& [mark, folder] : {std::pair{"@S", &source}, std::pair{"@T", &target}}) {
            // Replaces each occurrence of the mark, which is 2 characters long, with the real path
            // before the texts are compared.
            for (auto at = expected.find(mark); at != std::string::npos; at = expected.find(mark)) {
                expected.replace(at, 2, folder->path().string());
            }
        }
        // The whole output is compared, not just its start, so a second line or a partial summary
        // after the error fails.
        EXPECT_EQ(run.printed, expected) << c.what;
        EXPECT_EQ(snapshot(target), before) << c.what;
        EXPECT_EQ(target.entries(), entries) << c.what;
    }
}

TEST(StatisticsCommandLine, ParsesTheSourceAndTheOptions)
{
    struct Case {
        std::vector<const char*> arguments;
        // Compared for refused lists alone; an accepted list is recognised by having options.
        int exitStatus;
        std::string error; // start of the one-line reason; empty when accepted
    };
    // Each refusal ends with this text, so it is added to the reasons below instead of being
    // repeated in them.
    const std::string usage = "; usage: eqnet statistics (PREFIX | --from DIR) [--pores N] [--seed S] [--out DIR]";
    // Exactly one source has to be given: none, two prefixes, or a prefix together with --from are
    // refused. 2147483647 is 2^31 - 1, the largest 32-bit signed int, and one more is refused
    // instead of overflowing. A seed without --pores is refused because it would have no effect.
    const Case cases[] = {
        {{"net/EqBerea"}, 0, ""},
        {{"--from", "stats", "--pores", "12000", "--seed=7", "--out", "big"}, 0, ""},
        {{"--from=stats", "--pores=1"}, 0, ""},
        {{"--help"}, 0, ""},
        {{}, 2, "eqnet statistics: give a network PREFIX or --from DIR" + usage},
        {{"a", "b"}, 2, "eqnet statistics: one network PREFIX only, not also \"b\"" + usage},
        {{"a", "--from", "d"}, 2, "eqnet statistics: give a network PREFIX or --from DIR, not both" + usage},
        {{"a", "--prefix", "x"}, 2, "eqnet statistics: unknown argument \"--prefix\"" + usage},
        {{"a", "--pore=5"}, 2, "eqnet statistics: unknown argument \"--pore=5\"; did you mean --pores?" + usage},
        {{"a", "--out"}, 2, "eqnet statistics: --out needs a value: a folder" + usage},
        {{"a", "--out="}, 2, "eqnet statistics: --out needs a folder name" + usage},
        {{"a", "--pores", "5", "--seed", "-1"},
         2,
         "eqnet statistics: --seed takes a whole number from 0 to 4294967295, not \"-1\"" + usage},
        {{"a", "--pores", "5", "--seed", "4294967296"},
         2,
         "eqnet statistics: --seed takes a whole number from 0 to 4294967295, not \"4294967296\"" + usage},
        {{"a", "--seed", "5"},
         2,
         "eqnet statistics: --seed needs --pores (without --pores the rows are the sample's own, nothing is drawn)"
             + usage},
        {{"a", "--pores", "0"},
         2,
         "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"0\"" + usage},
        {{"a", "--pores", "-4"},
         2,
         "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"-4\"" + usage},
        {{"a", "--pores", "2.5"},
         2,
         "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"2.5\"" + usage},
        {{"a", "--pores=many"},
         2,
         "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"many\"" + usage},
        {{"a", "--pores", "2147483648"},
         2,
         "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"2147483648\"" + usage},
    };
    for (const Case& c : cases) {
        const auto parsed = parseStatisticsCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
        // The table contains an empty list, for which arguments[0] would read past the end, so a
        // fixed word is shown instead.
        const std::string shown = c.arguments.empty() ? std::string("(none)") : std::string(c.arguments[0]);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed.options) << shown << ": " << parsed.error;
        } else {
            EXPECT_FALSE(parsed.options) << shown;
            EXPECT_EQ(parsed.exitStatus, c.exitStatus) << shown;
            EXPECT_EQ(parsed.error, c.error);
        }
    }

    const std::vector<const char*> full{"--from", "stats", "--pores", "12000", "--seed=7", "--out", "big"};
    const auto parsed = parseStatisticsCommandLine(static_cast<int>(full.size()), full.data());
    ASSERT_TRUE(parsed.options);
    // The prefix and the folder are separate optional fields, and with --from the prefix stays
    // unset. That is how the command can tell which source was meant.
    EXPECT_FALSE(parsed.options->networkPrefix);
    EXPECT_EQ(parsed.options->fromFolder, std::filesystem::path("stats"));
    EXPECT_EQ(parsed.options->pores, 12000);
    EXPECT_EQ(parsed.options->seed, 7u);
    EXPECT_EQ(parsed.options->outFolder, std::filesystem::path("big"));

    const std::vector<const char*> prefixOnly{"net/EqBerea"};
    const auto defaults = parseStatisticsCommandLine(1, prefixOnly.data());
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->networkPrefix, std::filesystem::path("net/EqBerea"));
    EXPECT_FALSE(defaults.options->pores);
    EXPECT_FALSE(defaults.options->seed);
    // Without --out the files go into the current folder.
    EXPECT_EQ(defaults.options->outFolder, std::filesystem::path("."));
}

// Through the built program: the dispatch, the exit statuses and the streams.
TEST(StatisticsProgram, ExitStatusesAndStreams)
{
    RunFolder folder;
    writeSource(folder);

    // The child runs with this folder as its working directory, which is why "." in the later
    // calls finds the source. A usage error goes to standard error as one line with status 2 and
    // leaves standard output empty.
    const RunResult usage = runEqnet({"statistics"}, folder.path());
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_TRUE(usage.out.empty());
    EXPECT_EQ(std::count(usage.err.begin(), usage.err.end(), '\n'), 1) << usage.err;

    // A bad pore count is a usage error like a bad seed, with the same status.
    const RunResult badCount = runEqnet({"statistics", "--from", ".", "--pores", "1e3"}, folder.path());
    EXPECT_EQ(badCount.exitStatus, 2);
    EXPECT_TRUE(badCount.err.starts_with(
        "eqnet statistics: --pores takes a whole number from 1 to 2147483647, not \"1e3\"; usage:"))
        << badCount.err;

    const RunResult help = runEqnet({"statistics", "--help"}, folder.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.out.starts_with("usage: eqnet statistics")) << help.out;

    // --out is missing, so the result replaces the source it was drawn from. The command therefore
    // has to read the rows before it writes, and reading back 10 pores instead of 4 shows that the
    // files were replaced.
    const RunResult resampled = runEqnet({"statistics", "--from", ".", "--pores", "10", "--seed", "3"}, folder.path());
    EXPECT_EQ(resampled.exitStatus, 0) << resampled.out;
    EXPECT_TRUE(resampled.err.empty()) << resampled.err;
    EXPECT_EQ(readStatisticsFolder(folder.path()).pores.size(), 10u);
}

TEST(StatisticsProgram, UnwritableOutputFolderLeavesItAsItWas)
{
    RunFolder folder;
    writeSource(folder);
    const auto before = snapshot(folder);
    const auto entries = folder.entries();
    // 0555 takes away the right to create files in the folder but still allows reading, so the run
    // gets as far as writing. The files themselves stay as they are.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0555));
    testing::ChildLimits limits;
    // The superuser is not held back by permission bits. Without this the run could succeed when
    // the tests are started as root.
    limits.unprivileged = true;
    const RunResult result
        = runEqnet({"statistics", "--from", ".", "--pores", "8", "--seed", "1"}, folder.path(), limits);
    // Write permission comes back before the checks, so that the folder can be removed afterwards
    // whatever they find.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    EXPECT_EQ(result.exitStatus, 1);
    // The message shows the folder with symbolic links resolved, so the expected path is made
    // canonical too. Failures of the command itself use status 1 and standard output, unlike usage
    // errors.
    EXPECT_EQ(result.out,
              std::filesystem::canonical(folder.path()).string()
                  + ": no file can be made in this folder (Permission denied); expected a folder this run "
                    "can write default.dat to\n");
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(folder.entries(), entries);
}

TEST(StatisticsProgram, ConcurrentRunsInOneFolderEndWithTheSetOfOneThatSucceeded)
{
    // Four draws of many rows into one folder at once: each either writes
    // or is refused by the lock of the three files, and the folder ends with
    // the whole set of one that succeeded.
    constexpr int runs = 4;
    RunFolder source;
    writeSource(source);
    std::vector<std::vector<std::string>> argumentLists;
    std::vector<std::map<std::string, std::string>> sets;
    for (int seed = 1; seed <= runs; ++seed) {
        RunFolder alone;
        // The source is given by its full path and the output as ".", so the same list works in
        // whatever folder the child is started. 200000 pores make the writing long enough for the
        // runs to overlap.
        argumentLists.push_back({"statistics", "--from", source.path().string(), "--pores", "200000", "--seed",
                                 std::to_string(seed), "--out", "."});
        // Each seed is first run alone to get its reference set. A fixed seed gives the same files
        // again, so the sets can be compared with what the joint runs leave.
        ASSERT_EQ(runEqnet(argumentLists.back(), alone.path()).exitStatus, 0);
        sets.push_back(snapshot(alone));
    }
    // How the processes overlap differs from run to run, so several rounds in new folders give a
    // clash more chances to show.
    for (int round = 0; round < 3; ++round) {
        RunFolder folder;
        const std::vector<int> statuses = testing::runEqnetTogether(folder.path(), argumentLists);
        const auto found = snapshot(folder);
        bool oneSet = false;
        for (int k = 0; k < runs; ++k) {
            EXPECT_TRUE(statuses[static_cast<std::size_t>(k)] == 0 || statuses[static_cast<std::size_t>(k)] == 1);
            // The files must equal the set of a run that reported success. A mix of two draws
            // matches no set, and a set left by a run that reported failure does not count.
            oneSet
                = oneSet || (statuses[static_cast<std::size_t>(k)] == 0 && found == sets[static_cast<std::size_t>(k)]);
        }
        EXPECT_TRUE(oneSet) << "round " << round << ": the files are not the set of one run that succeeded";
        // Exactly the three files may remain: neither a temporary file nor a lock file, also from
        // the runs that were refused.
        EXPECT_EQ(folder.entries(), statisticsFiles) << "round " << round;
    }
}

} // namespace
} // namespace eqnet

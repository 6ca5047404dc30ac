#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/DrainageCommand.h"
#include "driver/FlowCommand.h"
#include "driver/StatisticsCommand.h"

namespace eqnet {
namespace {

using Words = std::vector<const char*>;

// The reason of a refused command line: its error without the command's
// name in front and the usage line behind; "" when it was taken.
std::string reasonOf(const std::string& error)
{
    const std::size_t start = error.find(": ");
    const std::size_t end = error.find("; usage: ");
    return error.empty() ? "" : error.substr(start + 2, end - start - 2);
}

std::string generationReason(Words words)
{
    std::string error;
    parseCommandLine(static_cast<int>(words.size()), words.data(), error);
    return reasonOf(error);
}

std::string statisticsReason(Words words)
{
    return reasonOf(parseStatisticsCommandLine(static_cast<int>(words.size()), words.data()).error);
}

std::string flowReason(Words words)
{
    std::string error;
    parseFlowCommandLine(static_cast<int>(words.size()), words.data(), error);
    return reasonOf(error);
}

std::string drainageReason(Words words)
{
    std::string error;
    parseDrainageCommandLine(static_cast<int>(words.size()), words.data(), error);
    return reasonOf(error);
}

// A value of one kind is taken or refused alike, in the same words, by
// every command that has an option of that kind.
TEST(OptionValues, EachKindIsRefusedInTheSameWordsByEveryCommand)
{
    for (const char* seed : {"-1", "+5", "4294967296", "5x", "", " 5", "0x10", "1e3"}) {
        const std::string reason
            = std::string("--seed takes a whole number from 0 to 4294967295, not \"") + seed + "\"";
        EXPECT_EQ(generationReason({"--seed", seed}), reason);
        EXPECT_EQ(statisticsReason({"net", "--pores", "5", "--seed", seed}), reason);
    }
    for (const char* seed : {"0", "4294967295", "007"}) {
        EXPECT_EQ(generationReason({"--seed", seed}), "") << seed;
        EXPECT_EQ(statisticsReason({"net", "--pores", "5", "--seed", seed}), "") << seed;
    }
    for (const char* value : {"0", "-1", "nan", "inf", "1e999", "x", "", "0x1p0"}) {
        for (const char* name : {"--water-resistivity", "--clay-resistivity"}) {
            const std::string reason
                = std::string(name) + " takes a positive number of ohm metres, not \"" + value + "\"";
            EXPECT_EQ(generationReason({name, value}), reason);
            EXPECT_EQ(flowReason({name, value}), reason);
        }
    }
    for (const char* value : {"+2", "2.", ".5", "1e-3", "4e-320"}) {
        EXPECT_EQ(generationReason({"--water-resistivity", value}), "") << value;
        EXPECT_EQ(flowReason({"--clay-resistivity", value}), "") << value;
        EXPECT_EQ(drainageReason({"--tension", value}), "") << value;
    }
}

// The subcommands read word by word: the first fault in the line is the
// one reported, the word after an option is its value whatever it is, and
// a flag is only its own word.
TEST(OptionParser, SubcommandsReadWordByWord)
{
    EXPECT_EQ(flowReason({"--bogus", "--axis", "w"}), "unknown option \"--bogus\"");
    EXPECT_EQ(flowReason({"--axis", "w", "--bogus"}), "--axis takes x, y, z or all, not \"w\"");
    EXPECT_EQ(flowReason({"a", "--json", "--report", "b"}), "--json needs a file name");
    EXPECT_EQ(flowReason({"--report=1"}), "unknown option \"--report=1\"; did you mean --report?");
    EXPECT_EQ(flowReason({"--help=1"}), "unknown option \"--help=1\"; did you mean --help?");
    EXPECT_EQ(flowReason({"-h5"}), "unknown option \"-h5\"");
    EXPECT_EQ(flowReason({"--", "x"}), "unknown option \"--\"");
    EXPECT_EQ(drainageReason({"--sw-step=", "0.1"}), "--sw-step takes a number above 0 and at most 1, not \"\"");
    EXPECT_EQ(drainageReason({"a", "-"}), "one network prefix at most, not also \"-\"");
    EXPECT_EQ(statisticsReason({"--out", "--pores", "net"}), "");
    EXPECT_EQ(statisticsReason({"-h5", "-x"}), "one network PREFIX only, not also \"-x\"");
    EXPECT_EQ(statisticsReason({"--pores", "0", "--bogus"}),
              "--pores takes a whole number from 1 to 2147483647, not \"0\"");
    const auto taken = parseStatisticsCommandLine(3, Words{"--out", "--pores", "-5"}.data());
    ASSERT_TRUE(taken.options) << taken.error;
    EXPECT_EQ(taken.options->outFolder, std::filesystem::path("--pores"));
    EXPECT_EQ(taken.options->networkPrefix, std::filesystem::path("-5"));
}

// The generating run reads its line as CLI11 does: a flag also with a
// value, "--name= VALUE" as "--name VALUE", a missing value before the
// other faults and the values in a fixed order after them.
TEST(OptionParser, TheGeneratingRunKeepsItsForms)
{
    std::string error;
    const Words words{"--vtk=false", "--report=yes", "--flow=1", "--seed=", "7", "-hh"};
    const auto options = parseCommandLine(static_cast<int>(words.size()), words.data(), error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->vtk);
    EXPECT_TRUE(options->report && options->flow && options->showHelp);
    EXPECT_EQ(options->seed, 7u);
    EXPECT_EQ(generationReason({"--report=maybe"}), "Could not convert: --report = maybe");
    EXPECT_EQ(generationReason({"--bogus", "--seed", "--vtk"}),
              "--seed needs a value: a whole number from 0 to 4294967295");
    EXPECT_EQ(generationReason({"--threads", "0", "--bogus"}), "unknown argument \"--bogus\"");
    EXPECT_EQ(generationReason({"--threads", "0", "--water-resistivity", "0", "--dir", ""}), "--dir needs a folder");
    EXPECT_EQ(generationReason({"--dir="}), "--dir: 1 required TEXT missing");
    EXPECT_EQ(generationReason({"--axis", "w", "--clay-fraction", "2"}),
              "--clay-fraction takes a number from 0 to 1, not \"2\"");
}

} // namespace
} // namespace eqnet

/*
 * Checks parseFlowCommandLine on argument lists without the program name: first the values that
 * accepted lists produce, then the exact error text of refused ones. The accepting test keeps the
 * result of an empty list and comes back to it for the defaults of later options. The refusing
 * test builds the whole expected message from a reason between a fixed command name and a fixed
 * usage line, so a changed usage line has to be changed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/FlowCommand.h"

namespace eqnet {
namespace {

std::optional<FlowCommandOptions> parse(const std::vector<const char*>& arguments, std::string& error)
{
    return parseFlowCommandLine(static_cast<int>(arguments.size()), arguments.data(), error);
}

TEST(FlowCommandLine, PrefixJsonAndResistivities)
{
    std::string error;
    const auto defaults = parse({}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->prefix, std::filesystem::path("EqBerea"));
    EXPECT_FALSE(defaults->jsonPath);
    EXPECT_EQ(defaults->flow.waterResistivity, 1.0);
    EXPECT_EQ(defaults->flow.clayResistivity, 1.0);

    // One line mixes both forms, a separate word and an equals sign, around a prefix that stands
    // alone. The exponent form is read as a number: 3e1 gives 30.
    const auto all
        = parse({"runs/Berea", "--json=f.json", "--water-resistivity", "0.25", "--clay-resistivity=3e1"}, error);
    ASSERT_TRUE(all) << error;
    EXPECT_EQ(all->prefix, std::filesystem::path("runs/Berea"));
    EXPECT_EQ(all->jsonPath, std::filesystem::path("f.json"));
    EXPECT_EQ(all->flow.waterResistivity, 0.25);
    EXPECT_EQ(all->flow.clayResistivity, 30.0);
    EXPECT_TRUE(parse({"--help"}, error)->showHelp);

    // Without --axis the list holds x alone, while all gives three axes in the order x, y, z.
    EXPECT_EQ(defaults->axes, std::vector<FlowAxis>{FlowAxis::x});
    EXPECT_EQ(parse({"--axis", "all"}, error)->axes, (std::vector<FlowAxis>{FlowAxis::x, FlowAxis::y, FlowAxis::z}));
    EXPECT_EQ(parse({"--axis=z"}, error)->axes, std::vector<FlowAxis>{FlowAxis::z});
    const auto outputs = parse({"--vtk=n.vtp", "--report"}, error);
    ASSERT_TRUE(outputs) << error;
    EXPECT_TRUE(outputs->report && outputs->vtkPath == std::filesystem::path("n.vtp"));
    EXPECT_FALSE(defaults->report || defaults->vtkPath);
    // 0 means that no --threads was given; typing --threads 0 is refused in the next test.
    EXPECT_EQ(defaults->flow.threads, 0U);
    EXPECT_EQ(parse({"--threads", "2"}, error)->flow.threads, 2U);
}

TEST(FlowCommandLine, UsageErrorsSayWhatIsWrong)
{
    // --json followed by --help is a missing file name, not a request for help. Axis names are
    // case-sensitive, so X is refused. The part beginning with "not" appears where there is a word
    // to quote, so --axis at the end of the line gives a shorter message than --axis=xy.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--json"}, "--json needs a file name"},
        {{"--json", "--help"}, "--json needs a file name"},
        {{"--json="}, "--json needs a file name"},
        {{"--water-resistivity"}, "--water-resistivity takes a positive number of ohm metres"},
        {{"--water-resistivity", "0"}, "--water-resistivity takes a positive number of ohm metres, not \"0\""},
        {{"--clay-resistivity=inf"}, "--clay-resistivity takes a positive number of ohm metres, not \"inf\""},
        {{"--jsonfile", "x"}, "unknown option \"--jsonfile\""},
        {{"--jsno", "x"}, "unknown option \"--jsno\"; did you mean --json?"},
        {{"a", "b"}, "one network prefix at most, not also \"b\""},
        {{"--axis"}, "--axis takes x, y, z or all"},
        {{"--vtk"}, "--vtk needs a value: a file name"},
        {{"--axis", "X"}, "--axis takes x, y, z or all, not \"X\""},
        {{"--axis=xy"}, "--axis takes x, y, z or all, not \"xy\""},
        {{"--threads"}, "--threads needs a value: a whole number from 1 to 1024"},
        {{"--threads", "0"}, "--threads takes a whole number from 1 to 1024, not \"0\""},
    };
    for (const auto& [arguments, reason] : cases) {
        std::string error;
        EXPECT_FALSE(parse(arguments, error)) << reason;
        // The full text is compared, so anything extra, such as a second reason or a newline,
        // fails.
        EXPECT_EQ(
            error,
            "eqnet flow: " + reason
                + "; usage: eqnet flow [PREFIX] [--axis x|y|z|all] [--json FILE] "
                  "[--report] [--vtk FILE] [--threads N] [--water-resistivity X] [--clay-resistivity X] [--help]");
    }
}

} // namespace
} // namespace eqnet

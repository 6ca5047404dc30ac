/*
 * Looks at the report options of parseCommandLine alone: --report, --report-json and --vtk are off
 * unless given, work in any order and are named in the usage text. A missing file name for
 * --report-json is refused with a one-line error that begins with the program's name and carries
 * the usage line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CommandLine.h"

namespace eqnet {
namespace {

std::optional<CommandLineOptions> parse(const std::vector<const char*>& arguments, std::string& error)
{
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), error);
}

TEST(ReportOptions, OffByDefaultAndOnWhenAsked)
{
    std::string error;
    // A seed is given so that the line is not empty: an unrelated option must not turn a report
    // on.
    const auto none = parse({"--seed", "1"}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->report);
    EXPECT_FALSE(none->vtk);
    EXPECT_FALSE(none->reportJsonPath);

    // The same three options in two orders and with both ways of giving the file name must lead to
    // equal results.
    for (const auto& arguments : {std::vector<const char*>{"--report", "--report-json", "out/r.json", "--vtk"},
                                  std::vector<const char*>{"--vtk", "--report-json=out/r.json", "--report"}}) {
        const auto options = parse(arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_TRUE(options->report);
        EXPECT_TRUE(options->vtk);
        EXPECT_EQ(options->reportJsonPath, std::filesystem::path("out/r.json"));
    }
    const std::string usage = usageText();
    for (const char* option : {"--report ", "--report-json FILE", "--vtk "}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(ReportOptions, AMissingJsonFileNameIsAOneLineUsageError)
{
    // An option after --report-json is not taken as its file name, and --reports is not accepted
    // as a longer spelling of --report.
    const std::vector<std::vector<const char*>> bad = {
        {"--report-json"}, {"--report-json="}, {"--report-json", "--vtk"}, {"--vtk", "--report-json"}, {"--reports"},
    };
    for (const auto& arguments : bad) {
        std::string error;
        EXPECT_FALSE(parse(arguments, error)) << arguments[0];
        EXPECT_EQ(error.rfind("eqnet: ", 0), 0u) << error;
        EXPECT_NE(error.find("--report"), std::string::npos) << error;
        EXPECT_NE(error.find("; usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk]"), std::string::npos)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace
} // namespace eqnet

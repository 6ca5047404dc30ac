#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/CommandLine.h"

namespace eqnet {
namespace {

std::optional<CommandLineOptions> parse(const std::vector<const char*>& arguments, std::string& error)
{
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), error);
}

TEST(CommandLine, DefaultsAreTheRunWithoutArguments)
{
    std::string error;
    const auto none = parse({}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->seed);
    EXPECT_FALSE(none->showHelp);
    EXPECT_FALSE(none->showVersion);
    EXPECT_FALSE(none->report);
    EXPECT_FALSE(none->vtk);
    EXPECT_FALSE(none->reportJsonPath);
    EXPECT_EQ(none->folder, std::filesystem::path("."));
    EXPECT_EQ(none->prefix, "EqBerea");
    EXPECT_EQ(none->threads, 0u);
}

TEST(CommandLine, AcceptsEveryOptionInEitherForm)
{
    struct Case {
        std::vector<const char*> arguments;
        std::function<bool(const CommandLineOptions&)> holds;
    };
    const std::vector<Case> cases = {
        {{"--seed", "4294967295"}, [](const auto& o) { return o.seed == 4294967295u; }},
        {{"--seed=4294967295"}, [](const auto& o) { return o.seed == 4294967295u; }},
        {{"--seed", "0"}, [](const auto& o) { return o.seed == 0u; }},
        {{"--seed", "1", "--seed", "2"}, [](const auto& o) { return o.seed == 2u; }},
        {{"--help"}, [](const auto& o) { return o.showHelp; }},
        {{"-h"}, [](const auto& o) { return o.showHelp; }},
        {{"--version"}, [](const auto& o) { return o.showVersion; }},
        {{"--report", "--report-json", "out/r.json", "--vtk"},
         [](const auto& o) { return o.report && o.vtk && o.reportJsonPath == std::filesystem::path("out/r.json"); }},
        {{"--vtk", "--report-json=out/r.json", "--report"},
         [](const auto& o) { return o.report && o.vtk && o.reportJsonPath == std::filesystem::path("out/r.json"); }},
        {{"--dir", "runs/a", "--prefix", "Sample"},
         [](const auto& o) { return o.folder == std::filesystem::path("runs/a") && o.prefix == "Sample"; }},
        {{"--threads", "1"}, [](const auto& o) { return o.threads == 1u; }},
        {{"--threads=16"}, [](const auto& o) { return o.threads == 16u; }},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = parse(c.arguments, error);
        ASSERT_TRUE(options) << c.arguments[0] << ": " << error;
        EXPECT_TRUE(c.holds(*options)) << c.arguments[0];
    }
}

// Each bad argument list gives one line that names what is wrong and ends in
// the usage line.
TEST(CommandLine, RejectsUnknownAndMalformedArgumentsInOneLine)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* named;
    };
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
        {{"--prefix", "a/b"}, "\"a/b\""},
        {{"--prefix", ".."}, "\"..\""},
        {{"--prefix="}, "--prefix"},
        {{"--threads", "0"}, "\"0\""},
        {{"--threads", "two"}, "\"two\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.arguments, error)) << c.arguments[0];
        EXPECT_EQ(error.rfind("eqnet: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_NE(error.find("; usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk]"), std::string::npos)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(CommandLine, UsageTextNamesEveryOption)
{
    const std::string usage = usageText();
    EXPECT_EQ(usage.rfind("usage: eqnet", 0), 0u);
    for (const char* option : {"--seed N", "--report ", "--report-json FILE", "--vtk ", "--dir DIR", "--prefix NAME",
                               "--threads N", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace
} // namespace eqnet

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

TEST(CommandLine, AcceptsSeedHelpAndVersion)
{
    std::string error;
    const auto none = parse({}, error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->seed);
    EXPECT_FALSE(none->showHelp);

    for (const auto& arguments : {std::vector<const char*>{"--seed", "4294967295"},
                                  std::vector<const char*>{"--seed=4294967295"}}) {
        const auto options = parse(arguments, error);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->seed, 4294967295u);
    }
    const auto zero = parse({"--seed", "0"}, error);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->seed, 0u);
    EXPECT_TRUE(parse({"--help"}, error)->showHelp);
    EXPECT_TRUE(parse({"--version"}, error)->showVersion);
}

TEST(CommandLine, RejectsUnknownAndMalformedArgumentsInOneLine)
{
    const std::vector<std::vector<const char*>> bad = {
        {"--sed", "5"}, {"--seed"}, {"--seed", "4294967296"}, {"--seed", "-1"}, {"--seed", "+5"},
        {"--seed", "5x"}, {"--seed="}, {"extra"}, {"--seed", "1", "--bogus"},
    };
    for (const auto& arguments : bad) {
        std::string error;
        EXPECT_FALSE(parse(arguments, error)) << arguments[0];
        EXPECT_NE(error.find("usage: eqnet"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace
} // namespace eqnet

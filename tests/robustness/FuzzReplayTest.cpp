// The fuzz targets' contract checks on their committed seeds and on every
// input that once broke the contract (tests/robustness/regressions), in the
// normal test suite, so no compiler with libFuzzer is needed to keep them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunContract.h"
#include "RunFolder.h"

namespace eqnet {
namespace {

namespace fs = std::filesystem;
using namespace robustness;

struct Input {
    std::string name;
    std::string bytes;
};

// The iterator stays out of subfolders, gives no set order and throws when the folder does not
// exist. Files ending in .md are skipped, so notes can lie beside the inputs.
std::vector<Input> inputsIn(const fs::path& folder)
{
    std::vector<Input> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            // For an empty file this sets the fail bit of bytes, but str() still gives an empty
            // string, so an empty input is kept and replayed.
            bytes << in.rdbuf();
            inputs.push_back({entry.path().filename().string(), bytes.str()});
        }
    }
    return inputs;
}

// The first byte chooses the row count and the rest is the table: byte 0x02 followed by "3 1 1 1
// 1" asks for two rows from a text that holds one.
std::string statisticsText(const std::string& bytes)
{
    return bytes.empty() ? std::string() : bytes.substr(1);
}

int statisticsRows(const std::string& bytes)
{
    return bytes.empty() ? 0 : rowsForSelector(static_cast<unsigned char>(bytes[0]));
}

class FuzzReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { detachStandardInput(); }
    // GoogleTest builds a new fixture for each test, so the inputs of one test share this folder;
    // checkWholeRun empties it before each run it makes.
    testing::RunFolder folder;
};

// A regression file may have come from any target, so it goes through all.
TEST_F(FuzzReplay, RegressionsKeepTheContract)
{
    const std::vector<Input> inputs = inputsIn(fs::path(EQNET_ROBUSTNESS_DIR) / "regressions");
    // Without this, an empty folder would let the test pass with nothing checked.
    ASSERT_FALSE(inputs.empty()) << "no regression inputs found under " << EQNET_ROBUSTNESS_DIR;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        EXPECT_EQ(checkParameterReader(input.bytes), "");
        EXPECT_EQ(checkPoreReader(statisticsText(input.bytes), statisticsRows(input.bytes)), "");
        EXPECT_EQ(checkThroatReader(statisticsText(input.bytes), statisticsRows(input.bytes)), "");
        EXPECT_EQ(checkWholeRun(splitRunInput(input.bytes), folder.path()), "");
    }
}

TEST_F(FuzzReplay, SeedsKeepTheContract)
{
    // parent_path() drops the last part, so tests/robustness leads to tests/fuzz/corpus. The macro
    // must not end in a slash, or only that slash would be dropped.
    const fs::path corpus = fs::path(EQNET_ROBUSTNESS_DIR).parent_path() / "fuzz" / "corpus";
    std::size_t seeds = 0;
    for (const Input& input : inputsIn(corpus / "parameter_file")) {
        EXPECT_EQ(checkParameterReader(input.bytes), "") << input.name;
        ++seeds;
    }
    for (const Input& input : inputsIn(corpus / "pore_statistics")) {
        EXPECT_EQ(checkPoreReader(statisticsText(input.bytes), statisticsRows(input.bytes)), "") << input.name;
        ++seeds;
    }
    for (const Input& input : inputsIn(corpus / "throat_statistics")) {
        EXPECT_EQ(checkThroatReader(statisticsText(input.bytes), statisticsRows(input.bytes)), "") << input.name;
        ++seeds;
    }
    for (const Input& input : inputsIn(corpus / "whole_run")) {
        EXPECT_EQ(checkWholeRun(splitRunInput(input.bytes), folder.path()), "") << input.name;
        ++seeds;
    }
    // The count is summed over the four folders, since a loop over an empty folder checks nothing
    // and passes.
    EXPECT_GE(seeds, 40u) << "seed corpora missing under " << corpus;
}

} // namespace
} // namespace eqnet

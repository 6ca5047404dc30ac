// Bad inputs through the built eqnet: each case either runs to the same
// network as the clean input (or at least a complete one) or ends with exit
// status 1 and one error line after the normal transcript, and never touches
// the previous network files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "RunContract.h"
#include "RunFolder.h"
#include "SyntheticInput.h"

namespace eqnet {
namespace {

using robustness::isTranscriptLine;
using testing::runEqnet;
using testing::RunFolder;

constexpr std::array<const char*, 4> networkFiles
    = {"EqBerea_node1.dat", "EqBerea_node2.dat", "EqBerea_link1.dat", "EqBerea_link2.dat"};
// The expected messages below repeat these counts as plain text: "Number of pores = 40", "the run
// needs 40 rows", row 41 and row 61 as the first missing ones. Changing a count means changing
// those texts as well.
constexpr int poreCount = 40;
constexpr int throatCount = 60;

// Text of the three input files; a missing file has no entry.
struct Inputs {
    // An entry without a value makes no file, while an empty string makes an empty one. The cases
    // for missing and for empty files rest on this difference.
    std::optional<std::string> parameters;
    std::optional<std::string> pores;
    std::optional<std::string> throats;
    // A folder made under an input file's name, if any.
    std::string folderNamed;
    // Makes what text cannot hold (FIFOs, links, sparse files); runs last.
    std::function<void(const std::filesystem::path& folder)> arrange;
};

// The counts are text rather than integers, so that a case can pass what an int cannot hold or
// would not print, such as "4294967296", "40.0" or "-40".
std::string parameterText(const std::string& pores, const std::string& throats)
{
    return robustness::syntheticParameters(pores, throats);
}

// Each call returns separate strings, so a case can edit its inputs freely without touching those
// of another. folderNamed and arrange stay empty, which means plain files only.
Inputs cleanInputs()
{
    const robustness::SyntheticInput input = robustness::syntheticInput(poreCount, throatCount);
    Inputs inputs;
    inputs.parameters = input.parameters;
    inputs.pores = input.pores;
    inputs.throats = input.throats;
    return inputs;
}

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The carriage return goes in before each line feed, so the text must have bare line
        // feeds; a text that already has CR LF would get two carriage returns.
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Classic Mac text: every line feed a lone carriage return.
std::string withLoneCr(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

// The text (ending with a line end) without its last `rows` lines.
std::string dropLastRows(const std::string& text, int rows)
{
    std::size_t end = text.size();
    for (int k = 0; k < rows; ++k) {
        // The last line feed is at end - 1, so the search starts at end - 2 and finds the one
        // before it; the + 1 keeps that one. For "a\nb\n", end goes from 4 to 2 and leaves "a\n".
        // With no earlier line feed, npos + 1 is 0 and the result is empty. `rows` must not exceed
        // the number of lines, because end - 2 wraps around from 0.
        end = text.rfind('\n', end - 2) + 1;
    }
    return text.substr(0, end);
}

// The k-th white-space separated token (0-based) replaced.
std::string replaceToken(const std::string& text, int index, const std::string& replacement)
{
    std::size_t start = 0;
    for (int k = 0;; ++k) {
        // Tokens are counted across line ends, so in a table of five columns index 5 * 7 + 2 = 37
        // is row 8, column 3. The white space around the token stays as it is. The token must
        // exist and have white space after it; otherwise `end` is npos and the second substr
        // throws std::out_of_range.
        start = text.find_first_not_of(" \t\r\n", start);
        const std::size_t end = text.find_first_of(" \t\r\n", start);
        if (k == index) {
            return text.substr(0, start) + replacement + text.substr(end);
        }
        start = end;
    }
}

// An aggregate that the table below fills by position: a case that sets a late field has to spell
// out those before it, as in nullptr, false, {}, 256ul << 20. A new field therefore belongs at the
// end, with a default value, or the existing rows shift.
struct Case {
    const char* name;
    // Gets the clean inputs and changes them in place, so a case states just its difference from a
    // good run.
    std::function<void(Inputs&)> breakInput;
    // Empty: the run must succeed. Else a distinctive part of the error line.
    std::string errorPart;
    // The file the error line must start with (none for the fixed messages
    // of a file that cannot be opened).
    const char* errorFile = nullptr;
    // A successful run must write exactly the network of the clean input.
    bool sameNetwork = false;
    // When not empty, the whole console output of the failed run.
    std::string transcript = {};
    // Address space of the run (RLIMIT_AS), so that reading more than the
    // run needs fails; 0: none. Cases with a limit are skipped in sanitized
    // builds.
    unsigned long memoryLimit = 0;
    // A file that cannot be opened: its name and the system's reason, which
    // standard error must show with the folder. Else standard error stays empty.
    const char* whereFile = nullptr;
    // Read when whereFile is set, and then it must not be null, because it is appended to a
    // std::string. It is compared as the exact end of the line.
    const char* whereReason = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves a huge range of addresses for its shadow memory, so a run built with
// it cannot start under RLIMIT_AS. GCC announces it with the macro, Clang through __has_feature.
// The test for the feature is nested, because a compiler without __has_feature could not parse it
// in the same condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it a failed case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Holds the network of the clean input, made once for the suite, and the function that puts a set
// of inputs into a folder. Each case compares its own run with that shared network.
class BadInput : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        RunFolder folder;
        write(folder, cleanInputs());
        // The seed must be the one the test below passes: the cases with sameNetwork compare the
        // files byte for byte, which makes sense just for runs with equal random numbers.
        const auto result = runEqnet({"--seed", "5"}, folder.path());
        ASSERT_EQ(result.exitStatus, 0) << result.out;
        for (std::size_t k = 0; k < networkFiles.size(); ++k) {
            cleanNetwork[k] = folder.read(networkFiles[k]);
        }
        // The clean input must make a network with interior throats, or the
        // cases below would test little.
        ASSERT_GT(cleanNetwork[3].size(), 1000u);
    }

    // The order matters. The three texts come first, because an arrange step may enlarge a file
    // written here, and resize_file needs an existing file. A case that puts a folder, link or
    // FIFO under an input name must first reset the text of that name, or the name is already
    // taken.
    static void write(const RunFolder& folder, const Inputs& inputs)
    {
        if (inputs.parameters) {
            folder.write("default.dat", *inputs.parameters);
        }
        if (inputs.pores) {
            folder.write("PoreData.txt", *inputs.pores);
        }
        if (inputs.throats) {
            folder.write("throatData.txt", *inputs.throats);
        }
        if (!inputs.folderNamed.empty()) {
            std::filesystem::create_directory(folder.path() / inputs.folderNamed);
        }
        if (inputs.arrange) {
            inputs.arrange(folder.path());
        }
    }

    // Static because SetUpTestSuite is static and GoogleTest makes a new fixture object for each
    // case; the cases just read it.
    static std::array<std::string, 4> cleanNetwork;
};

std::array<std::string, 4> BadInput::cleanNetwork;

// The text contains the file's own name, so the check after a failed run notices exchanged files
// as well as changed ones. The same function writes the files and gives the expected text.
std::string previous(const char* name)
{
    return std::string("previous network: ") + name + "\n";
}

// Runs eqnet once on the changed inputs in a folder that already holds a network. The checks on
// the form of the output and on standard error apply to both outcomes; after them an empty
// errorPart takes the success branch, which returns early, and the rest deals with a failed run.
TEST_P(BadInput, RunsOrFailsWithOneLineAndKeepsThePreviousNetwork)
{
    const Case& c = GetParam();
    if (c.memoryLimit > 0 && sanitized) {
        GTEST_SKIP() << "an address-space limit cannot be set for a sanitized run";
    }
    Inputs inputs = cleanInputs();
    c.breakInput(inputs);
    RunFolder folder;
    write(folder, inputs);
    for (const char* name : networkFiles) {
        folder.write(name, previous(name));
    }
    // Taken after the inputs and the previous network are in place and before the run, so that an
    // equal list at the end means that a failed run added and removed nothing.
    const std::vector<std::string> entriesBefore = folder.entries();

    testing::ChildLimits limits;
    // In bytes, as for RLIMIT_AS; 0 leaves the run without a limit.
    limits.addressSpaceLimit = c.memoryLimit;
    const auto result = runEqnet({"--seed", "5"}, folder.path(), limits);

    std::vector<std::string> lines;
    // Splits the output at line feeds and keeps empty lines as empty strings; the banner, for one,
    // starts with such a line. Text after the last line feed fails the test instead of being
    // dropped, since an unfinished error line would otherwise go unnoticed.
    for (std::size_t start = 0; start < result.out.size();) {
        const std::size_t end = result.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the console output does not end with a line end:\n" << result.out;
        lines.push_back(result.out.substr(start, end - start));
        start = end + 1;
    }
    // Has to stop the test here, because lines.back() below needs at least one line.
    ASSERT_FALSE(lines.empty());
    if (c.whereFile != nullptr) {
        // Without default.dat, the previous network in the folder is named
        // with the command that makes statistics from it.
        const bool noParameters = !folder.exists("default.dat");
        // The whole of standard error is compared, so an additional line fails too. The folder is
        // made canonical because the message shows the path with links resolved, which can differ
        // from the path the test holds. The second line is expected just when default.dat itself
        // is absent, as in ParameterFileMissing and AllFilesMissing, and not for PoreFileMissing.
        EXPECT_EQ(result.err,
                  std::string(c.whereFile) + " in " + std::filesystem::canonical(folder.path()).string() + ": "
                      + c.whereReason + "\n"
                      + (noParameters ? "eqnet: \".\" holds the network EqBerea; \"eqnet statistics "
                                        "./EqBerea --out .\" makes the three input files from it\n"
                                      : ""));
    } else {
        EXPECT_EQ(result.err, "");
    }

    if (c.errorPart.empty()) {
        ASSERT_EQ(result.exitStatus, 0) << result.out;
        for (std::size_t k = 0; k < networkFiles.size(); ++k) {
            const std::string written = folder.read(networkFiles[k]);
            // Shows that the file was replaced. This is the one check on the contents for cases
            // such as BoxAtTheLimit, whose network rightly differs from the clean one.
            EXPECT_NE(written, previous(networkFiles[k]));
            if (c.sameNetwork) {
                EXPECT_EQ(written, cleanNetwork[k]) << networkFiles[k];
            }
        }
        // A name with a leading dot counts as a temporary file that the run should have renamed or
        // removed.
        for (const std::string& name : folder.entries()) {
            EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
        }
        return;
    }

    EXPECT_EQ(result.exitStatus, 1) << result.out;
    const std::string& last = lines.back();
    // Covers the lines before the last one, which must be the error. Writing k + 1 < size() rather
    // than k < size() - 1 avoids unsigned wrap-around.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        EXPECT_TRUE(isTranscriptLine(lines[k])) << "not a transcript line before the error: " << lines[k];
    }
    EXPECT_FALSE(isTranscriptLine(last)) << "no error line at the end:\n" << result.out;
    EXPECT_NE(last.find(c.errorPart), std::string::npos) << last;
    if (c.errorFile != nullptr) {
        // checkErrorLine returns a description of what is wrong, and an empty string if the line
        // is as it should be; comparing with "" prints that description on failure.
        EXPECT_EQ(robustness::checkErrorLine(last, c.errorFile), "");
    }
    // The phase that writes files announces itself with this text, so its absence shows that the
    // error came before any output file was begun.
    EXPECT_EQ(result.out.find("Writing network data"), std::string::npos) << "an input error must stop the run first";
    if (!c.transcript.empty()) {
        EXPECT_EQ(result.out, c.transcript);
    }
    for (const char* name : networkFiles) {
        EXPECT_EQ(folder.read(name), previous(name)) << name;
    }
    // Compares names, where the loop above compares contents: together they show that neither a
    // temporary file nor a new output is there.
    EXPECT_EQ(folder.entries(), entriesBefore);
}

void replaceFirstLine(std::optional<std::string>& text, const std::string& line)
{
    // The kept part starts at the line feed itself, so `line` is passed without one. The text must
    // have a value and contain a line feed; without one, substr throws std::out_of_range.
    text = line + text->substr(text->find('\n'));
}

// The console output up to the reading of default.dat, and up to the
// reading of the statistics files of the clean input.
const std::string banner = "\nEquivalent Quorvane for Berea Network\nVersion: 001 - Work in Progress\n";
// Repeats the box lengths and counts of the clean input, so it fits just those cases that leave
// default.dat unchanged. It ends before the first message about the statistics files, and a case
// appends its own error line to get the full transcript.
const std::string echo = banner
    + "\nInput data read in from default data file.\n"
      "Dimension of equivalent network desired:\t0.001m X 0.004m X 0.001m\n"
      "Number of pores =\t\t\t\t40\nDesired number of throats =\t\t\t60\n";

// Has to stay below banner and echo: objects in one source file are initialized from top to
// bottom, and the rows build their transcripts from both strings. The row numbers in the messages
// follow from the change made: dropping 3 of 40 rows leaves 37, so row 38 is the first one
// missing.
const Case cases[] = {
    // Files that cannot be read: fixed lines that name the data, not the file.
    // Standard error then says which file, where and why.
    {"ParameterFileMissing", [](Inputs& in) { in.parameters.reset(); }, "Error opening input data file.", nullptr,
     false, banner + "Error opening input data file.\n", 0, "default.dat", "No such file or directory"},
    {"PoreFileMissing", [](Inputs& in) { in.pores.reset(); },
     "Opening pore coordination number distrubtion data failed", nullptr, false,
     echo + "Opening pore coordination number distrubtion data failed\n", 0, "PoreData.txt",
     "No such file or directory"},
    {"ThroatFileMissing", [](Inputs& in) { in.throats.reset(); }, "opening throat radius input file failed", nullptr,
     false, echo + "opening throat radius input file failed\n", 0, "throatData.txt", "No such file or directory"},
    {"AllFilesMissing",
     [](Inputs& in) { in = Inputs{}; },
     "Error opening input data file.",
     nullptr,
     false,
     {},
     0,
     "default.dat",
     "No such file or directory"},

    {"ParameterFileEmpty", [](Inputs& in) { in.parameters = ""; }, "token 1 (label): expected 12 tokens",
     "default.dat"},
    {"PoreFileEmpty", [](Inputs& in) { in.pores = ""; },
     "row 1, column 1 (coordination number): expected a number, found the end", "PoreData.txt"},
    {"ThroatFileOnlyWhiteSpace", [](Inputs& in) { in.throats = " \r\n\t\n"; },
     "row 1, column 1 (radius): expected a number, found the end", "throatData.txt"},
    {"ParameterFileBlankOnly", [](Inputs& in) { in.parameters = "\n\n   \n"; },
     "found the end of the file after 0 tokens", "default.dat"},

    // A header line: default.dat's labels are skipped, so an extra one shifts
    // a label into the place of a length.
    {"ParameterFileExtraHeaderLine", [](Inputs& in) { in.parameters = "Box and counts\n" + *in.parameters; },
     "line 2, token 6 (box length along x): expected a positive number of metres, found \"X\"", "default.dat"},
    {"PoreFileHeaderLine", [](Inputs& in) { in.pores = "z volume radius G length\n" + *in.pores; },
     "line 1, row 1, column 1 (coordination number): expected a whole number, found \"z\"", "PoreData.txt"},
    {"ThroatFileHeaderLine", [](Inputs& in) { in.throats = "radius\tG\ttotal\tlength\tvolume\n" + *in.throats; },
     "line 1, row 1, column 1 (radius): expected a number, found \"radius\"", "throatData.txt", false,
     echo + "throatData.txt, line 1, row 1, column 1 (radius): expected a number, found \"radius\"\n"},

    {"PoreFileTooFewRows", [](Inputs& in) { in.pores = dropLastRows(*in.pores, 3); },
     "row 38, column 1 (coordination number): expected a number, found the end of the file after line 37 (the run "
     "needs 40 rows)",
     "PoreData.txt", false,
     echo
         + "PoreData.txt, row 38, column 1 (coordination number): expected a number, found the end of the file after "
           "line "
           "37 (the run needs 40 rows)\n"},
    {"ThroatFileTooFewRows", [](Inputs& in) { in.throats = dropLastRows(*in.throats, 1); },
     "row 60, column 1 (radius): expected a number, found the end of the file after line 59", "throatData.txt"},
    {"PoreFileLastRowTruncated", [](Inputs& in) { in.pores = in.pores->substr(0, in.pores->rfind(' ')); },
     "row 40, column 5 (length): expected a number, found the end of the file after line 40", "PoreData.txt"},
    {"ThroatFileCutMidNumber", [](Inputs& in) { in.throats = in.throats->substr(0, in.throats->size() - 4); },
     "line 60, row 60, column 5 (volume): expected a number, found \"6.5e\"", "throatData.txt"},
    {"ParameterFileTruncated", [](Inputs& in) { in.parameters = in.parameters->substr(0, in.parameters->rfind(' ')); },
     "token 12 (desired number of throats): expected 12 tokens", "default.dat", false,
     banner
         + "default.dat, token 12 (desired number of throats): expected 12 tokens (five labels, three box lengths, two "
           "labels, two counts), found the end of the file after 11 tokens\n"},

    {"WordForANumber", [](Inputs& in) { in.pores = replaceToken(*in.pores, 5 * 7 + 2, "big"); },
     "line 8, row 8, column 3 (radius): expected a number, found \"big\"", "PoreData.txt"},
    {"WordWithLoneCrLineEnds", [](Inputs& in) { in.pores = withLoneCr(replaceToken(*in.pores, 5 * 7 + 2, "big")); },
     "line 8, row 8, column 3 (radius): expected a number, found \"big\"", "PoreData.txt"},
    {"NanInThroatFile", [](Inputs& in) { in.throats = replaceToken(*in.throats, 0, "nan"); },
     "line 1, row 1, column 1 (radius): expected a number, found \"nan\"", "throatData.txt"},
    {"InfInPoreFile", [](Inputs& in) { in.pores = replaceToken(*in.pores, 4, "-inf"); },
     "line 1, row 1, column 5 (length): expected a number, found \"-inf\"", "PoreData.txt"},
    {"InfBoxLength", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 6, "inf"); },
     "token 7 (box length along y): expected a positive number of metres, found \"inf\"", "default.dat"},
    {"OverflowingThroatLength", [](Inputs& in) { in.throats = replaceToken(*in.throats, 5 * 9 + 3, "1e999"); },
     "line 10, row 10, column 4 (length): expected a number within the range of a double, found \"1e999\"",
     "throatData.txt"},
    {"OverflowingBoxLength", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 5, "1e999"); },
     "token 6 (box length along x): expected a positive number of metres, found \"1e999\"", "default.dat"},
    // Boxes so large that the arithmetic of a run would overflow.
    {"BoxWhoseSquaredDistancesOverflow", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 5, "1e155"); },
     "line 2, token 6 (box length along x): expected a positive number of metres of at most 1e100, found \"1e155\"",
     "default.dat"},
    {"BoxWhoseCoordinatesOverflow", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 7, "4e298"); },
     "line 2, token 8 (box length along z): expected a positive number of metres of at most 1e100, found \"4e298\"",
     "default.dat"},
    {"BoxJustLongerThanTheLimit",
     [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 6, "1.0000000000000002e100"); },
     "token 7 (box length along y): expected a positive number of metres of at most 1e100", "default.dat"},
    {"BoxAtTheLimit", [](Inputs& in) { in.parameters = "a b c d e 1e100 1e100 1e100 f g 40 60"; }, ""},
    {"CommaDecimalSeparator", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 7, "0,001"); },
     "token 8 (box length along z): expected a positive number of metres, found \"0,001\"", "default.dat"},
    {"SemicolonSeparatedRows",
     [](Inputs& in) { replaceFirstLine(in.throats, "1.5e-06;0.025;1.0e-04;1.75e-05;2.5e-15"); },
     "line 1, row 1, column 1 (radius): expected a number, found \"1.5e-06;0.025;1.0e-04", "throatData.txt"},

    {"NegativePoreCount", [](Inputs& in) { in.parameters = parameterText("-40", "60"); },
     "token 11 (number of pores): expected a whole number of at least 0, found \"-40\"", "default.dat", false,
     banner
         + "default.dat, line 4, token 11 (number of pores): expected a whole number of at least 0, found \"-40\"\n"},
    {"NegativeThroatCount", [](Inputs& in) { in.parameters = parameterText("40", "-1"); },
     "token 12 (desired number of throats): expected a whole number of at least 0", "default.dat"},
    {"ZeroBoxLength", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 5, "0"); },
     "token 6 (box length along x): expected a positive number of metres, found \"0\"", "default.dat"},
    {"NegativeBoxLength", [](Inputs& in) { in.parameters = replaceToken(*in.parameters, 7, "-0.001"); },
     "token 8 (box length along z): expected a positive number of metres, found \"-0.001\"", "default.dat"},
    {"PoreCountPast32Bits", [](Inputs& in) { in.parameters = parameterText("4294967296", "60"); },
     "token 11 (number of pores): expected a whole number of at most 2147483647, found \"4294967296\"", "default.dat"},
    {"CoordinationNumberPast32Bits", [](Inputs& in) { in.pores = replaceToken(*in.pores, 5 * 2, "2147483648"); },
     "line 3, row 3, column 1 (coordination number): expected a whole number within the 32-bit range", "PoreData.txt"},
    {"CoordinationNumberNotWhole", [](Inputs& in) { in.pores = replaceToken(*in.pores, 5 * 4, "4.5"); },
     "line 5, row 5, column 1 (coordination number): expected a whole number, found \"4.5\"", "PoreData.txt"},
    {"PoreCountNotWhole", [](Inputs& in) { in.parameters = parameterText("40.0", "60"); },
     "token 11 (number of pores): expected a whole number of at least 0, found \"40.0\"", "default.dat"},
    {"TwoBillionPores", [](Inputs& in) { in.parameters = parameterText("2000000000", "60"); },
     "row 41, column 1 (coordination number): expected a number, found the end of the file after line 40 (the run "
     "needs "
     "2000000000 rows)",
     "PoreData.txt"},
    {"LargestThroatCount", [](Inputs& in) { in.parameters = parameterText("40", "2147483647"); },
     "row 61, column 1 (radius): expected a number, found the end of the file after line 60 (the run needs 2147483647 "
     "rows)",
     "throatData.txt"},
    // Boundary throats exist, so an empty throat table cannot be matched.
    {"ZeroThroatsDesired", [](Inputs& in) { in.parameters = parameterText("40", "0"); }, "the throat table has no rows",
     "throatData.txt"},
    // Only a byte-order mark at the very start of a file is skipped.
    {"ByteOrderMarkNotAtTheStart", [](Inputs& in) { in.throats = "\n\xEF\xBB\xBF" + *in.throats; },
     "line 2, row 1, column 1 (radius): expected a number, found \"\\xEF\\xBB\\xBF1.5e-06\"", "throatData.txt"},
    {"Utf16Export",
     [](Inputs& in) {
         // Little-endian UTF-16 as an editor may export it: the mark FF FE, then a zero byte after
         // each ASCII character. Zero bytes are not white space, so the first token is the mark,
         // the digit 1 and a zero byte, and it ends at the space that follows. The message shows
         // the unprintable bytes as \x escapes.
         std::string wide = "\xFF\xFE";
         for (const char c : *in.pores) {
             wide += c;
             wide += '\0';
         }
         in.pores = wide;
     },
     "line 1, row 1, column 1 (coordination number): expected a whole number, found \"\\xFF\\xFE1\\x00\"",
     "PoreData.txt"},
    {"InputIsAFolder",
     [](Inputs& in) {
         // The text is reset so that the name is free for the folder. A folder can exist and still
         // not be readable as a file, hence the reason "Is a directory" instead of a missing file.
         in.throats.reset();
         in.folderNamed = "throatData.txt";
     },
     "opening throat radius input file failed",
     nullptr,
     false,
     {},
     0,
     "throatData.txt",
     "Is a directory"},

    // Inputs that are not regular files are refused without being read.
    {"PoreFileIsAFifo",
     [](Inputs& in) {
         // With the regular file still there, mkfifo would fail, and its result is not looked at.
         // Opening a FIFO for reading normally blocks until a writer opens it, and here there is
         // none, so a run that simply opened it would hang.
         in.pores.reset();
         in.arrange = [](const std::filesystem::path& f) { ::mkfifo((f / "PoreData.txt").c_str(), 0644); };
     },
     "PoreData.txt: this is a FIFO (named pipe); expected a regular file of text", "PoreData.txt"},
    {"PoreFileLinksToDevZero",
     [](Inputs& in) {
         // /dev/zero never ends and never gives white space, so a reader looking for the end of
         // the first token would go on for ever. The expected text names both the link and the
         // kind of its target.
         in.pores.reset();
         in.arrange
             = [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f / "PoreData.txt"); };
     },
     "PoreData.txt: this is a symbolic link to a character device; expected a regular file of text", "PoreData.txt"},
    {"ThroatFileLinksToDevUrandom",
     [](Inputs& in) {
         // Unlike /dev/zero this gives random bytes, white space among them, so tokens would end
         // but their values would change from run to run. Refusing it by file type keeps the
         // message the same each time.
         in.throats.reset();
         in.arrange = [](const std::filesystem::path& f) {
             std::filesystem::create_symlink("/dev/urandom", f / "throatData.txt");
         };
     },
     "throatData.txt: this is a symbolic link to a character device; expected a regular file of text",
     "throatData.txt"},
    {"ParameterFileLinksToDevZero",
     [](Inputs& in) {
         // The same link under the name of the parameter file, which is read before the statistics
         // files and has to be checked in the same way.
         in.parameters.reset();
         in.arrange
             = [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f / "default.dat"); };
     },
     "default.dat: this is a symbolic link to a character device; expected a regular file of text", "default.dat"},
    // Only what the run needs is read: 40 rows and then 4 GB (a sparse file)
    // run within 256 MB, and a parameter file of one 4 GB token fails on
    // memory with one line.
    {"StatisticsFarLargerThanTheRunNeeds",
     [](Inputs& in) {
         in.arrange = [](const std::filesystem::path& f) {
             // Growing the file adds zero bytes after the clean rows, and they take up hardly any
             // disk space. 4 << 30 is 4294967296 bytes, 16 times the limit of 256 << 20 =
             // 268435456, so loading the whole file would fail. The braces around 4 give it a type
             // of at least 64 bits; an int would overflow in the shift.
             std::filesystem::resize_file(f / "PoreData.txt", std::uintmax_t{4} << 30);
             std::filesystem::resize_file(f / "throatData.txt", std::uintmax_t{4} << 30);
         };
     },
     "",
     nullptr,
     true,
     {},
     256ul << 20},
    {"PoreFileOfOneHugeToken",
     [](Inputs& in) {
         // An empty string and not a reset, because resize_file needs the file to exist. The file
         // is then nothing but zero bytes, a single token without an end. The run has to give up
         // on it within the limit, and the expected text stops after two escapes, so how much of
         // the token is shown stays open.
         in.pores = "";
         in.arrange = [](const std::filesystem::path& f) {
             std::filesystem::resize_file(f / "PoreData.txt", std::uintmax_t{4} << 30);
         };
     },
     "line 1, row 1, column 1 (coordination number): expected a whole number, found \"\\x00\\x00",
     "PoreData.txt",
     false,
     {},
     256ul << 20},
    {"ParameterFileOfOneHugeToken",
     [](Inputs& in) {
         // The same content in default.dat ends in a different message, since here the memory runs
         // out. The line does not begin with the file name, so errorFile is null and
         // checkErrorLine is not used.
         in.parameters = "";
         in.arrange = [](const std::filesystem::path& f) {
             std::filesystem::resize_file(f / "default.dat", std::uintmax_t{4} << 30);
         };
     },
     "not enough memory for reading default.dat; expected a parameter file that fits in memory",
     nullptr,
     false,
     {},
     256ul << 20},

    // Inputs that must run, to the same network as the clean input.
    {"CrLfLineEnds",
     [](Inputs& in) {
         // The three files are converted together, so a reader that leaves the carriage return on
         // the last token of a line would show up in whichever file it handles.
         in.parameters = withCrLf(*in.parameters);
         in.pores = withCrLf(*in.pores);
         in.throats = withCrLf(*in.throats);
     },
     "", nullptr, true},
    {"LoneCrLineEnds",
     [](Inputs& in) {
         // Without a single line feed, a reader that splits at '\n' alone would see each file as
         // one long line. WordWithLoneCrLineEnds above checks that lines are also counted
         // correctly in such a text.
         in.parameters = withLoneCr(*in.parameters);
         in.pores = withLoneCr(*in.pores);
         in.throats = withLoneCr(*in.throats);
     },
     "", nullptr, true},
    {"ByteOrderMarkAtTheStart",
     [](Inputs& in) {
         // EF BB BF is the byte-order mark in UTF-8. It sticks to the first token if it is not
         // skipped, as ByteOrderMarkNotAtTheStart shows. The throat file has CR LF line ends too,
         // the combination common in Windows exports.
         in.parameters = "\xEF\xBB\xBF" + *in.parameters;
         in.pores = "\xEF\xBB\xBF" + *in.pores;
         in.throats = "\xEF\xBB\xBF" + withCrLf(*in.throats);
     },
     "", nullptr, true},
    {"TabsAndOneLine",
     [](Inputs& in) {
         for (char& c : *in.pores) {
             // Both tests look at the old character, so a tab made from a space is not changed
             // again. The 40 rows become one line of 40 * 5 = 200 tokens, and the network must
             // stay the same: rows are counted by tokens and not by lines.
             c = c == ' ' ? '\t' : c == '\n' ? ' ' : c;
         }
     },
     "", nullptr, true},
    {"NoFinalLineEndAndTrailingText",
     [](Inputs& in) {
         // The last number now ends at the end of the file instead of at a line end. The other two
         // files get text after the part that the run needs, which must be neither read as data
         // nor reported.
         in.pores->pop_back();
         *in.throats += "totals 1 2 3\n";
         *in.parameters += "comment";
     },
     "", nullptr, true},
    {"PlusSignsAndExponentForms", [](Inputs& in) { in.parameters = "a b c d e +1e-3 4.E-3 +.001 f g +40 +060"; }, "",
     nullptr, true},
    // Values are not range-checked: the phases use them as they are.
    {"NegativeAndZeroStatistics",
     [](Inputs& in) {
         // The inner call runs first, and replacing one token by another leaves the later indices
         // valid. Indices 0 and 4 are the coordination number and length of the first pore row, 2
         // and 4 the total length and volume of the first throat row. The network may differ from
         // the clean one, so the case asks just for a successful run.
         in.pores = replaceToken(replaceToken(*in.pores, 0, "-3"), 4, "0");
         in.throats = replaceToken(replaceToken(*in.throats, 2, "-1e-4"), 4, "0");
     },
     ""},
    {"ZeroPores", [](Inputs& in) { in.parameters = parameterText("0", "0"); }, ""},
    {"UnderflowingValues", [](Inputs& in) { in.throats = replaceToken(*in.throats, 4, "1e-999"); }, ""},

    {"StatisticsFilesMissing",
     [](Inputs& in) {
         // With both files gone, the message names the pore file alone, because it is read first
         // and the run stops there. The full transcript makes sure that no second error line about
         // the throats follows.
         in.pores.reset();
         in.throats.reset();
     },
     "Opening pore coordination number distrubtion data failed", nullptr, false,
     echo + "Opening pore coordination number distrubtion data failed\n", 0, "PoreData.txt",
     "No such file or directory"},
    // An empty throat file holds the zero rows desired; the boundary throats
    // still need one.
    {"ZeroThroatsDesiredAndAnEmptyThroatFile",
     [](Inputs& in) {
         // Reading zero rows from an empty file is no error in itself, unlike in
         // ThroatFileOnlyWhiteSpace, where 60 rows are wanted. The failure comes later, when the
         // boundary throats need a row to match. The expected text stops before their number,
         // which depends on the network made.
         in.parameters = parameterText("40", "0");
         in.throats = "";
     },
     "throatData.txt: the network has ", "throatData.txt"},
    // Neither count is allocated for before the rows are there.
    {"HugeCountsFailOnTheMissingRowsNotOnMemory",
     [](Inputs& in) { in.parameters = parameterText("2000000000", "2147483647"); },
     "PoreData.txt, row 41, column 1 (coordination number): expected a number, found the end of the file after line 40 "
     "(the "
     "run needs 2000000000 rows)",
     "PoreData.txt"},
};

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores, or GoogleTest rejects them when it registers the tests. ValuesIn copies the
// rows, which needs `cases` to be initialized earlier in this file.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace eqnet

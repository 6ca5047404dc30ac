#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The promise every input must keep, as checks shared by the fuzz targets
// (tests/fuzz) and the regression replay of the normal test suite: a reader
// either returns values that agree with an independent reading of the text
// or throws a RunError whose message is one line naming the file and the
// place; a whole run either writes a consistent network or ends with status
// 1 and one error line, leaving the previous network files as they were.
// Every check returns an empty string when the promise holds, else what broke.
namespace eqnet::robustness {

// The three input files of a run; an empty optional is a missing file.
struct RunInputs {
    std::optional<std::string> parameters; // default.dat
    std::optional<std::string> pores; // PoreData.txt
    std::optional<std::string> throats; // throatData.txt
};

// A fuzz input for a whole run holds the three files in that order,
// separated by NUL bytes; a file the input does not reach is missing.
RunInputs splitRunInput(std::string_view data);

// A statistics fuzz input is one selector byte followed by the file text;
// the selector gives the number of rows asked for. The top values ask for
// huge tables, as a "default.dat" with a 2*10^9 pore count does.
int rowsForSelector(unsigned char selector);

// Pore rows above which a fuzzed whole run is skipped: with huge
// coordination numbers every pair of pores within the search radius is
// joined, so the throats (and the files written) grow with the square of the
// pore count, and a few hundred pores would make every execution slow.
inline constexpr int wholeRunPoreLimit = 64;

// Whether a console line is one a run prints on its normal way (banner,
// echo, progress and report lines, empty lines).
bool isTranscriptLine(std::string_view line);

// A user-facing error line: one line that starts with the file name and then
// names the place (", line N", ", row N", ", token N") or the problem (": ").
std::string checkErrorLine(std::string_view line, std::string_view fileName);

std::string checkParameterReader(std::string_view text);
std::string checkPoreReader(std::string_view text, int rows);
std::string checkThroatReader(std::string_view text, int rows);

// A whole run in `folder` (emptied first): writes the inputs and four
// previous network files, runs in this process with a fixed seed and checks
// the transcript, the exit status and the folder's files.
std::string checkWholeRun(const RunInputs& inputs, const std::filesystem::path& folder);

// Points standard input at /dev/null, so a run never waits for a key even
// when the fuzzer or the test is started from a terminal.
void detachStandardInput();

} // namespace eqnet::robustness

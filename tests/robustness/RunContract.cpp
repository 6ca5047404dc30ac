/*
 * Checks the input readers and a whole run against a second, deliberately plain reading of the
 * same bytes. Each check returns an empty string when the contract holds and otherwise one text
 * saying what broke. For the readers, the plain reading first finds the earliest unacceptable
 * value; the real reader must then fail at exactly that place, or accept the text and give the
 * same values bit for bit. For a run, the folder is emptied and filled with the inputs and marker
 * network files, the run is made in this process, and its status, output and files are judged
 * together.
 */
#include "RunContract.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "FileBytes.h"
#include "TextLines.h"
#include "base/RunError.h"
#include "driver/CommandLine.h"
#include "driver/RunSequence.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet::robustness {

namespace {

namespace fs = std::filesystem;
using testing::linesOf;

// Used both as an allowed transcript line and as the proof that a run completed, so its spelling
// must match the program's output exactly.
constexpr const char* completionLine = "Equivalent network generation succesfully completed.";

// A token of the text as an independent reading sees it: split at the six
// ASCII white-space characters after an optional leading byte-order mark;
// lines end with LF, CRLF or a lone CR.
struct PlainToken {
    // A view into the caller's text, which must outlive the token.
    std::string_view text;
    // The 1-based line the token stands on; a token holds no white space, so it cannot span two
    // lines.
    int line = 0;
};

// Stops after `wanted` tokens, so a caller that needs twelve does not pay for a long text. Fewer
// tokens than wanted means the text ended.
std::vector<PlainToken> plainTokens(std::string_view text, std::size_t wanted)
{
    std::vector<PlainToken> tokens;
    // The mark is dropped only at the very start; anywhere else its bytes are part of a token.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    int line = 1;
    std::size_t k = 0;
    const auto isSpace
        = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (tokens.size() < wanted) {
        while (k < text.size() && isSpace(text[k])) {
            // LF, CRLF and a lone CR each end a line.
            line += (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))) ? 1 : 0;
            ++k;
        }
        if (k == text.size()) {
            break;
        }
        const std::size_t start = k;
        while (k < text.size() && !isSpace(text[k])) {
            ++k;
        }
        tokens.push_back({text.substr(start, k - start), line});
    }
    return tokens;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? digits ( '.' digits? )? | [+-]? '.' digits, then ( [eE] [+-]? digits )?
bool isDecimalNumber(std::string_view token)
{
    // The grammar is checked by hand because strtod alone also takes "inf", "nan" and hexadecimal
    // such as "0x10", which count as unacceptable here.
    std::size_t k = 0;
    // Moves the shared position k past a run of digits and returns how many there were, so the
    // caller can tell an empty run from a real one.
    const auto digits = [&] {
        const std::size_t start = k;
        while (k < token.size() && isDigit(token[k])) {
            ++k;
        }
        return k - start;
    };
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
        ++k;
    }
    // Digits before and after the point are counted together: "1." and ".5" each have one and
    // pass, while "." and "+" have none and fail.
    std::size_t mantissaDigits = digits();
    if (k < token.size() && token[k] == '.') {
        ++k;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) {
        return false;
    }
    if (k < token.size() && (token[k] == 'e' || token[k] == 'E')) {
        ++k;
        if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
            ++k;
        }
        // An exponent mark needs digits of its own, so "1e" and "1e+" are rejected rather than
        // read as 1.
        if (digits() == 0) {
            return false;
        }
    }
    // Anything left over, as in "1.5x" or "1.2.3", makes the whole token unacceptable.
    return k == token.size();
}

bool isWholeNumber(std::string_view token)
{
    // An empty token and a lone sign both leave k at the end and are rejected by the next test.
    std::size_t k = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
    if (k == token.size()) {
        return false;
    }
    for (; k < token.size(); ++k) {
        if (!isDigit(token[k])) {
            return false;
        }
    }
    return true;
}

// The value strtod gives a decimal token, or nothing when it is out of range.
std::optional<double> plainReal(std::string_view token)
{
    if (!isDecimalNumber(token)) {
        return std::nullopt;
    }
    // strtod needs a terminating null, which a view into a longer text does not have; the copy
    // also stops it from reading on into the next token.
    const std::string copy(token);
    const double value = std::strtod(copy.c_str(), nullptr);
    // Only overflow is refused: "1e999" gives infinity. A value too small for a double, such as
    // "1e-999", comes back finite and is accepted.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Goes through long long so that a value just outside int can be seen: "2147483648" converts but
// exceeds INT_MAX and gives nothing.
std::optional<int> plainWhole(std::string_view token)
{
    if (!isWholeNumber(token)) {
        return std::nullopt;
    }
    const std::string copy(token);
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Stricter than ==: 0.0 and -0.0 count as different, so a reader that loses the sign of "-0" is
// caught.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Makes arbitrary input bytes printable on one line of a failure message. Control and non-ASCII
// bytes become hexadecimal, so a line feed (10) shows as \x0A: 10 >> 4 is 0 and 10 & 15 is A. Text
// beyond 80 bytes is cut and marked with dots.
std::string show(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, 80)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            static constexpr char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        } else {
            shown += c;
        }
    }
    return "\"" + shown + (text.size() > 80 ? "...\"" : "\"");
}

// Where an independent reading of a statistics table stops: the first of the
// 5 × rows values that is missing or not acceptable.
struct TableFault {
    std::size_t index = 0; // 0-based value index
    bool endOfFile = false;
    // Stays 0 when the file ended, as there is no token to take a line from.
    int line = 0;
};

// `wholeColumn` is the 0-based column read as a whole number, or -1.
std::optional<TableFault> firstTableFault(const std::vector<PlainToken>& tokens, std::size_t values, int wholeColumn)
{
    // Returns at the first value without a token, so even billions of wanted values cost no more
    // steps than there are tokens.
    for (std::size_t k = 0; k < values; ++k) {
        if (k >= tokens.size()) {
            return TableFault{k, true, 0};
        }
        // Values run row by row, five to a row, so k % 5 is the column. With wholeColumn at -1 no
        // column matches and all are read as reals.
        const bool whole = static_cast<int>(k % 5) == wholeColumn;
        const bool acceptable = whole ? plainWhole(tokens[k].text).has_value() : plainReal(tokens[k].text).has_value();
        if (!acceptable) {
            return TableFault{k, false, tokens[k].line};
        }
    }
    return std::nullopt;
}

// The message of a failed table read must name the place the independent
// reading stopped at.
std::string checkTableMessage(std::string_view message, const char* fileName, const TableFault& fault)
{
    // The general form is checked first, so a badly formed message is reported as such and not as
    // a wrong place.
    if (std::string broken = checkErrorLine(message, fileName); !broken.empty()) {
        return broken;
    }
    // Index 7 is the eighth value: 7 / 5 + 1 gives row 2 and 7 % 5 + 1 gives column 3. The opening
    // bracket keeps column 3 from matching a longer number such as 31.
    const std::string place
        = ", row " + std::to_string(fault.index / 5 + 1) + ", column " + std::to_string(fault.index % 5 + 1) + " (";
    const std::string expected = fault.endOfFile
        ? std::string(fileName) + place
        : std::string(fileName) + ", line " + std::to_string(fault.line) + place;
    if (!message.starts_with(expected)) {
        return "message " + show(message) + " does not start with " + show(expected);
    }
    if (fault.endOfFile && message.find("found the end of the file") == std::string_view::npos) {
        return "message " + show(message) + " does not say the file ended";
    }
    return {};
}

// Shared by both statistics tables. `parse` is the reader under test and may throw only a
// RunError; `compare` gets one row with a pointer to the first of its five tokens and returns what
// differs, or an empty string.
template <typename Row, typename Parse, typename Compare>
std::string checkTableReader(std::string_view text, int rows, const char* fileName, int wholeColumn, Parse parse,
                             Compare compare)
{
    // The cast comes before the multiplication, because 5 × INT_MAX does not fit an int. A
    // negative row count is treated as zero rows.
    const std::size_t values = 5 * static_cast<std::size_t>(std::max(rows, 0));
    // Never more tokens than the text can hold, so a huge row count stays cheap.
    const std::vector<PlainToken> tokens = plainTokens(text, std::min(values, text.size() / 2 + 1));
    // Found before the reader runs, so the expected outcome does not depend on what the reader
    // does.
    const std::optional<TableFault> fault = firstTableFault(tokens, values, wholeColumn);
    std::vector<Row> table;
    try {
        table = parse(text, rows);
    } catch (const RunError& error) {
        // A failure is right only when the plain reading also stopped; then the place in the
        // message must agree too.
        if (!fault) {
            return std::string("the reader failed on a readable table: ") + error.what();
        }
        return checkTableMessage(error.what(), fileName, *fault);
    } catch (const std::exception& error) {
        return std::string("the reader threw something other than a RunError: ") + error.what();
    }
    // Reaching this point with a fault means the reader let a bad or missing value through. The
    // token is shown only when there is one to show.
    if (fault) {
        return "the reader accepted a table whose value " + std::to_string(fault->index + 1)
            + (fault->endOfFile ? std::string(" is missing") : " is " + show(tokens[fault->index].text));
    }
    if (table.size() != static_cast<std::size_t>(std::max(rows, 0))) {
        return "the reader returned " + std::to_string(table.size()) + " rows for " + std::to_string(rows);
    }
    // No fault was found, so tokens holds all 5 × rows values and the index 5 * row stays in
    // range.
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (std::string broken = compare(table[row], &tokens[5 * row]); !broken.empty()) {
            return "row " + std::to_string(row + 1) + ": " + broken;
        }
    }
    return {};
}

// The token must already have passed plainReal, since its result is used without a test.
std::string compareReal(double value, const PlainToken& token, const char* column)
{
    const double expected = *plainReal(token.text);
    if (!sameBits(value, expected)) {
        std::ostringstream out;
        // Seventeen digits are enough to tell any two different doubles apart, so the two printed
        // values cannot look equal by rounding.
        out.precision(17);
        out << column << " read as " << value << " from " << show(token.text) << ", strtod gives " << expected;
        return out.str();
    }
    return {};
}

// Counts line feeds, so a last line without one would be missed; checkNetworkFiles rejects such a
// file before it counts.
std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Returns an empty string when the text holds nothing but white space.
std::string firstToken(const std::string& text)
{
    std::istringstream in(text);
    std::string token;
    in >> token;
    return token;
}

// The marker put in each network file before a run. It contains the file's own name, so a previous
// file that ends up under another network name is noticed as well.
std::string previousContent(const char* name)
{
    return std::string("previous ") + name + "\n";
}

// A network written by a complete run must hang together.
std::string checkNetworkFiles(const fs::path& folder, int numPores, const std::string& transcript)
{
    std::array<std::string, 4> files;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!fs::is_regular_file(folder / networkFileNames[k])) {
            return std::string("a complete run left no ") + networkFileNames[k];
        }
        files[k] = testing::readFileBytes(folder / networkFileNames[k]);
        if (files[k] == previousContent(networkFileNames[k])) {
            return std::string("a complete run left the previous ") + networkFileNames[k];
        }
        // An empty file is allowed here because a table without a header has no lines when the
        // count is zero; the counts below decide whether it may be empty.
        if (!files[k].empty() && files[k].back() != '\n') {
            return std::string(networkFileNames[k]) + " does not end with a line end";
        }
    }
    const auto pores = static_cast<std::size_t>(numPores);
    // The first node file has a header line starting with the pore count and then one line per
    // pore, the second has no header: 3 pores need 4 and 3 lines.
    if (firstToken(files[0]) != std::to_string(numPores) || lineCount(files[0]) != pores + 1
        || lineCount(files[1]) != pores) {
        return "the node files do not hold " + std::to_string(numPores) + " pores";
    }
    const std::string throats = firstToken(files[2]);
    // A header that is not a number converts to 0, and the file must then hold just its one header
    // line to pass.
    const std::size_t throatCount = std::strtoull(throats.c_str(), nullptr, 10);
    if (throats.empty() || lineCount(files[2]) != throatCount + 1 || lineCount(files[3]) != throatCount) {
        return "the link files do not hold the " + throats + " throats of their header";
    }
    // The tabs before the number and the line end after it force a full match, so 12 throats are
    // not confirmed by a transcript that reports 120 or 312.
    if (transcript.find("Total throat number connected =\t\t\t" + throats + "\n") == std::string::npos) {
        return "the transcript does not report the " + throats + " throats of the link files";
    }
    return {};
}

// These three lines name no file or place, so checkFailedRun accepts them as they are, and
// checkWholeRun allows text on standard error only after one of them. The comparison is exact,
// spelling included.
bool isFixedOpenFailure(std::string_view line)
{
    return line == "Error opening input data file."
        || line == "Opening pore coordination number distrubtion data failed"
        || line == "opening throat radius input file failed";
}

std::string checkFailedRun(const std::string& transcript)
{
    const std::vector<std::string> lines = linesOf(transcript);
    // Tested before the last line is used, so an empty transcript is reported here.
    if (transcript.empty() || transcript.back() != '\n') {
        return "the transcript of a failed run does not end with a line end";
    }
    const std::string& last = lines.back();
    // The bound is written as k + 1 < size, so it would not wrap around if there were no lines.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        if (!isTranscriptLine(lines[k])) {
            return "a failed run printed " + show(lines[k]) + " before its error line " + show(last);
        }
    }
    if (last.empty() || isTranscriptLine(last)) {
        return "a failed run ended without an error line";
    }
    if (isFixedOpenFailure(last)) {
        return {};
    }
    // The error must blame one of the three inputs; checkErrorLine then requires a place or a
    // reason after the name.
    for (const char* name : {parameterFileName, poreStatisticsFileName, throatStatisticsFileName}) {
        if (last.starts_with(name)) {
            return checkErrorLine(last, name);
        }
    }
    return "the error line " + show(last) + " names no input file";
}

} // namespace

// The three files are joined by null bytes. "a\0b" gives parameters "a", pores "b" and no throat
// file, while "a\0" gives an empty pore file, which is not the same as a missing one. The
// parameters are set even for empty data, and bytes after a third null are ignored.
RunInputs splitRunInput(std::string_view data)
{
    RunInputs inputs;
    std::array<std::optional<std::string>*, 3> parts = {&inputs.parameters, &inputs.pores, &inputs.throats};
    for (std::optional<std::string>* part : parts) {
        const std::size_t end = data.find('\0');
        *part = std::string(data.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        data.remove_prefix(end + 1);
    }
    return inputs;
}

// Lets one byte reach both small tables and extreme row counts. Selectors 0 to 252 stand for
// themselves; the top three give counts up to INT_MAX, where size arithmetic in int would
// overflow.
int rowsForSelector(unsigned char selector)
{
    switch (selector) {
    case 255:
        return INT_MAX;
    case 254:
        return 2000000000;
    case 253:
        return 1 << 20;
    default:
        return selector;
    }
}

// Compares only the beginnings, because numbers and other run-dependent text follow them. A blank
// line counts as transcript, so it cannot serve as an error line.
bool isTranscriptLine(std::string_view line)
{
    static constexpr std::array<std::string_view, 13> starts = {
        "Equivalent Quorvane for Berea Network",
        "Version: ",
        "Input data read in from default data file.",
        "Dimension of equivalent network desired:\t",
        "Number of pores =\t",
        "Desired number of throats =\t",
        "Equivalent network generation in progress: ",
        "Total number of inlet pores =\t",
        "Total number of outlet pores =\t",
        "Total throat number connected =\t",
        "Percentage of unconnected throats =\t",
        "Writing network data to output files.",
        completionLine,
    };
    if (line.empty()) {
        return true;
    }
    for (const std::string_view start : starts) {
        if (line.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// Checks the form only: the file name, then a line, row or token with a number, or a colon and
// some text. The callers that know the exact place compare it themselves.
std::string checkErrorLine(std::string_view line, std::string_view fileName)
{
    if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
        return "the error " + show(line) + " is more than one line";
    }
    if (!line.starts_with(fileName)) {
        return "the error " + show(line) + " does not start with " + std::string(fileName);
    }
    const std::string_view rest = line.substr(fileName.size());
    for (const std::string_view place : {", line ", ", row ", ", token "}) {
        // The size is tested before the character after the place is read, so a message ending in
        // ", line " is refused without reading past its end.
        if (rest.starts_with(place) && rest.size() > place.size() && isDigit(rest[place.size()])) {
            return {};
        }
    }
    if (rest.starts_with(": ") && rest.size() > 2) {
        return {};
    }
    return "the error " + show(line) + " names no place in " + std::string(fileName);
}

std::string checkParameterReader(std::string_view text)
{
    // Twelve tokens are all that is judged, so text after them makes no difference to this check.
    const std::vector<PlainToken> tokens = plainTokens(text, 12);
    // Where an independent reading stops: 1-based token position, 0 if nowhere.
    std::size_t faultAt = 0;
    // Ends at the first fault, because the reader is expected to report the earliest one.
    // Positions other than 5 to 7 and 10 to 11 only have to be present.
    for (std::size_t k = 0; k < 12 && faultAt == 0; ++k) {
        if (k >= tokens.size()) {
            faultAt = k + 1;
        } else if (k >= 5 && k <= 7) {
            const std::optional<double> value = plainReal(tokens[k].text);
            // A box length must lie above 0 and at most at 1e100, so "0" and "1e101" are faults
            // although both are decimal numbers.
            faultAt = (!value || !(*value > 0.0) || *value > 1e100) ? k + 1 : 0;
        } else if (k >= 10) {
            const std::optional<int> value = plainWhole(tokens[k].text);
            // Zero is an acceptable count; negative numbers and fractions are not.
            faultAt = (!value || *value < 0) ? k + 1 : 0;
        }
    }
    RunParameters parameters;
    try {
        parameters = parseRunParameters(text);
    } catch (const RunError& error) {
        const std::string_view message = error.what();
        if (faultAt == 0) {
            return "the reader failed on a readable parameter file: " + std::string(message);
        }
        if (std::string broken = checkErrorLine(message, parameterFileName); !broken.empty()) {
            return broken;
        }
        const std::string place = ", token " + std::to_string(faultAt) + " (";
        // With 7 good tokens and then the end, faultAt is 8, beyond the token count, so ", token 8
        // (" is expected with no line. If the eighth token exists but is bad, its line comes
        // first.
        const std::string expected = faultAt > tokens.size()
            ? parameterFileName + place
            : parameterFileName + (", line " + std::to_string(tokens[faultAt - 1].line)) + place;
        if (!message.starts_with(expected)) {
            return "message " + show(message) + " does not start with " + show(expected);
        }
        return {};
    } catch (const std::exception& error) {
        return std::string("the reader threw something other than a RunError: ") + error.what();
    }
    if (faultAt != 0) {
        return "the reader accepted a parameter file whose token " + std::to_string(faultAt)
            + " is missing or unacceptable";
    }
    // Both readings accepted the text by now, so the optionals below hold values and can be used
    // without a test.
    const std::array<double, 3> lengths = {parameters.lengthX, parameters.lengthY, parameters.lengthZ};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!sameBits(lengths[k], *plainReal(tokens[5 + k].text))) {
            return "box length " + std::to_string(k + 1) + " differs from strtod's reading of "
                + show(tokens[5 + k].text);
        }
    }
    if (parameters.numPores != *plainWhole(tokens[10].text)
        || parameters.numThroatsDesired != *plainWhole(tokens[11].text)) {
        return "the counts differ from strtoll's reading";
    }
    return {};
}

// Column 0 is the coordination number and must be a whole number; the other four are reals in the
// order compared below.
std::string checkPoreReader(std::string_view text, int rows)
{
    return checkTableReader<PoreDataRow>(
        text, rows, poreStatisticsFileName, 0, [](std::string_view t, int r) { return parsePoreStatistics(t, r); },
        [](const PoreDataRow& row, const PlainToken* tokens) {
            if (row.coordinationNumber != *plainWhole(tokens[0].text)) {
                return "coordination number read as " + std::to_string(row.coordinationNumber) + " from "
                    + show(tokens[0].text);
            }
            // All four comparisons are made when the list is built, and the first difference in
            // column order is returned.
            for (std::string broken :
                 {compareReal(row.volume, tokens[1], "volume"), compareReal(row.radius, tokens[2], "radius"),
                  compareReal(row.shapeFactor, tokens[3], "shape factor"),
                  compareReal(row.length, tokens[4], "length")}) {
                if (!broken.empty()) {
                    return broken;
                }
            }
            return std::string();
        });
}

// The -1 says that no column is a whole number. The column order is the throat table's own, with
// the volume last instead of second.
std::string checkThroatReader(std::string_view text, int rows)
{
    return checkTableReader<ThroatDataRow>(
        text, rows, throatStatisticsFileName, -1, [](std::string_view t, int r) { return parseThroatStatistics(t, r); },
        [](const ThroatDataRow& row, const PlainToken* tokens) {
            for (std::string broken :
                 {compareReal(row.radius, tokens[0], "radius"), compareReal(row.shapeFactor, tokens[1], "shape factor"),
                  compareReal(row.totalLength, tokens[2], "total length"), compareReal(row.length, tokens[3], "length"),
                  compareReal(row.volume, tokens[4], "volume")}) {
                if (!broken.empty()) {
                    return broken;
                }
            }
            return std::string();
        });
}

// Deletes everything in `folder`, so it must be one kept for these runs. Returns an empty string
// also for a run it skips.
std::string checkWholeRun(const RunInputs& inputs, const fs::path& folder)
{
    // Skip runs too large to finish quickly (see wholeRunPoreLimit). A pore
    // count the pore file cannot satisfy fails within the reading, so it runs.
    std::optional<RunParameters> parameters;
    // Parameters that cannot be read do not end the check: the run is still made and has to fail
    // in the proper way.
    if (inputs.parameters) {
        try {
            parameters = parseRunParameters(*inputs.parameters);
        } catch (const RunError&) {
        }
    }
    if (parameters && parameters->numPores > wholeRunPoreLimit && inputs.pores) {
        try {
            parsePoreStatistics(*inputs.pores, parameters->numPores);
            return {};
        } catch (const RunError&) {
        }
    }

    // Callers reuse one folder, and a file left by an earlier input would stand in for one that
    // this input leaves out.
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    std::set<std::string> inputNames;
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> files
        = {std::pair{parameterFileName, &inputs.parameters}, std::pair{poreStatisticsFileName, &inputs.pores},
           std::pair{throatStatisticsFileName, &inputs.throats}};
    for (const auto& [name, content] : files) {
        // An input without a value gets no file at all, which sends the run into its open failure;
        // an empty value writes an empty file.
        if (*content) {
            testing::writeFileBytes(folder / name, **content);
            inputNames.insert(name);
        }
    }
    for (const char* name : networkFileNames) {
        testing::writeFileBytes(folder / name, previousContent(name));
    }

    CommandLineOptions options;
    // A fixed seed makes a failing input behave the same way on each replay.
    options.seed = 1;
    options.folder = folder;
    std::ostringstream console;
    std::ostringstream errors;
    int status = -1;
    try {
        status = runEquivalentNetwork(options, console, errors);
    } catch (const std::exception& error) {
        return std::string("an exception left the run: ") + error.what();
    }
    const std::string transcript = console.str();

    // Taken right after the run, so it shows any temporary or lock file left behind.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    // Only a file that cannot be opened adds a line on standard error: its
    // name, the folder and the reason.
    const std::string where = errors.str();
    const std::vector<std::string> transcriptLines = linesOf(transcript);
    // Text on standard error needs a failed run ending in a fixed open failure, exactly one line,
    // and " in " before the folder. An empty standard error passes whatever the outcome.
    if (!where.empty()
        && (status != 1 || transcriptLines.empty() || !isFixedOpenFailure(transcriptLines.back())
            || std::count(where.begin(), where.end(), '\n') != 1 || where.find(" in ") == std::string::npos)) {
        return "standard error got " + show(where) + " after "
            + show(transcriptLines.empty() ? "" : transcriptLines.back());
    }
    if (status == 0) {
        // Names starting with a dot are refused after a complete run; whether the network files
        // are there is left to checkNetworkFiles.
        for (const std::string& name : names) {
            if (name.starts_with(".")) {
                return "a complete run left " + name;
            }
        }
        if (transcript.find(std::string(completionLine) + "\n") == std::string::npos) {
            return "a complete run did not print its completion line";
        }
        // If the parameters could not be read, the expected count is -1. No file can meet it, as
        // the line count wraps to 0 while the header must read "-1", so completing on such input
        // is reported.
        return checkNetworkFiles(folder, parameters ? parameters->numPores : -1, transcript);
    }
    if (status != 1) {
        return "the run ended with status " + std::to_string(status);
    }
    // A failed run must leave the markers byte for byte; their names then join the inputs to form
    // the full list of files allowed.
    for (const char* name : networkFileNames) {
        if (testing::readFileBytes(folder / name) != previousContent(name)) {
            return std::string("a failed run changed ") + name;
        }
        inputNames.insert(name);
    }
    // Comparing the sets catches both an extra file and an input that the run removed.
    if (names != inputNames) {
        return "a failed run left other files in the folder than the inputs and the previous network";
    }
    return checkFailedRun(transcript);
}

// Puts /dev/null in place of standard input, where a read finds the end at once instead of waiting
// for a terminal. If it cannot be opened, standard input stays as it was.
void detachStandardInput()
{
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
}

} // namespace eqnet::robustness

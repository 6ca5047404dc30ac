/*
 * Turns the start of the parameter text into run parameters, token by token in a fixed order. One
 * reader holds the token source and a running token number, which its length and count readers
 * share for error messages. Each value is checked as it is taken, so the first missing or unfit
 * token ends the reading with a RunError and no partly filled result is returned.
 */
#include "input/ParameterFile.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/RunError.h"
#include "input/InputFile.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

class ParameterReader {
public:
    explicit ParameterReader(std::string_view text) : tokens(text) { }

    void skipLabels(int count)
    {
        // Labels go through take() too, so they count in the token number and a missing one is an
        // error.
        for (int k = 0; k < count; ++k) {
            take("label");
        }
    }

    double length(const char* meaning)
    {
        const Token token = take(meaning);
        double value = 0.0;
        // Infinity and NaN stop here along with zero and negative values; 1e101 passes and meets
        // the limit below.
        if (parseReal(token.text, value) != ParseStatus::ok || !std::isfinite(value) || !(value > 0.0)) {
            fail(token, meaning, "a positive number of metres");
        }
        if (value > maximumBoxLength) {
            fail(token, meaning, "a positive number of metres of at most 1e100");
        }
        return value;
    }

    int count(const char* meaning)
    {
        const Token token = take(meaning);
        int value = 0;
        const ParseStatus status = parseWholeNumber(token.text, value);
        // Tested before the general case, so that 2147483648 is answered with the upper limit.
        if (status == ParseStatus::outOfRange) {
            fail(token, meaning, "a whole number of at most 2147483647");
        }
        if (status != ParseStatus::ok || value < 0) {
            fail(token, meaning, "a whole number of at least 0");
        }
        return value;
    }

private:
    Token take(const char* meaning)
    {
        // Counted before reading, so fail() names the token just taken. With seven tokens in the
        // text, the next call reports token 8 missing after 7.
        ++position;
        if (auto token = tokens.next()) {
            return *token;
        }
        throw RunError(std::string(parameterFileName) + ", token " + std::to_string(position) + " (" + meaning
                       + "): expected 12 tokens (five labels, three box lengths, two labels, two counts), found the "
                         "end of the file after "
                       + std::to_string(position - 1) + " tokens");
    }

    [[noreturn]] void fail(const Token& token, const char* meaning, const char* expected) const
    {
        throw RunError(std::string(parameterFileName) + ", line " + std::to_string(token.line) + ", token "
                       + std::to_string(position) + " (" + meaning + "): expected " + expected + ", found "
                       + quoteToken(token.text));
    }

    TokenReader tokens;
    int position = 0;
};

} // namespace

RunParameters parseRunParameters(std::string_view text)
{
    ParameterReader reader(text);
    RunParameters parameters;
    // The calls follow the file's order, and their 5 + 3 + 2 + 2 tokens must match
    // parameterFileTokens.
    reader.skipLabels(5);
    parameters.lengthX = reader.length("box length along x");
    parameters.lengthY = reader.length("box length along y");
    parameters.lengthZ = reader.length("box length along z");
    reader.skipLabels(2);
    parameters.numPores = reader.count("number of pores");
    parameters.numThroatsDesired = reader.count("desired number of throats");
    return parameters;
}

RunParameters readRunParameters(const std::filesystem::path& folder)
{
    // The temporary string lives until parsing returns, and the result holds only numbers.
    return parseRunParameters(readInputTokens(folder / parameterFileName, "Error opening input data file.",
                                              parameterFileTokens, InputTokens::words));
}

} // namespace eqnet

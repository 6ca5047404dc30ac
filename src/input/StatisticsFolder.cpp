#include "input/StatisticsFolder.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/RunError.h"
#include "input/InputFile.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet {

namespace {

// The tokens of a file that the rows asked for need, read as a run reads
// its inputs (regular files only, no further than needed).
std::string readOrFail(const std::filesystem::path& folder, const char* name, const char* what, std::uint64_t tokens,
                       InputTokens kind)
{
    return readInputTokens(folder / name, (folder / name).string() + ": cannot be read; expected " + what, tokens,
                           kind);
}

// The readers' messages start with the bare file name; say which folder.
std::string withFolder(const std::filesystem::path& folder, const std::string& message)
{
    for (const char* name : {parameterFileName, poreStatisticsFileName, throatStatisticsFileName}) {
        if (message.starts_with(name)) {
            return (folder / name).string() + message.substr(std::strlen(name));
        }
    }
    return message;
}

} // namespace

Statistics parseStatistics(std::string_view parameterText, std::string_view poreText, std::string_view throatText)
{
    const RunParameters parameters = parseRunParameters(parameterText);
    Statistics statistics;
    statistics.lengthX = parameters.lengthX;
    statistics.lengthY = parameters.lengthY;
    statistics.lengthZ = parameters.lengthZ;
    statistics.pores = parsePoreStatistics(poreText, parameters.numPores);
    statistics.throats = parseThroatStatistics(throatText, parameters.numThroatsDesired);
    return statistics;
}

Statistics readStatisticsFolder(const std::filesystem::path& folder)
{
    try {
        const RunParameters parameters = parseRunParameters(
            readOrFail(folder, parameterFileName, "the box and the counts", parameterFileTokens, InputTokens::words));
        Statistics statistics;
        statistics.lengthX = parameters.lengthX;
        statistics.lengthY = parameters.lengthY;
        statistics.lengthZ = parameters.lengthZ;
        statistics.pores = parsePoreStatistics(readOrFail(folder, poreStatisticsFileName, "the pore statistics",
                                                          tokensOfRows(parameters.numPores), InputTokens::numbers),
                                               parameters.numPores);
        statistics.throats =
            parseThroatStatistics(readOrFail(folder, throatStatisticsFileName, "the throat statistics",
                                             tokensOfRows(parameters.numThroatsDesired), InputTokens::numbers),
                                  parameters.numThroatsDesired);
        return statistics;
    } catch (const FileError& error) {
        throw FileError(withFolder(folder, error.what()), error.where());
    } catch (const RunError& error) {
        throw RunError(withFolder(folder, error.what()), error.where());
    }
}

} // namespace eqnet

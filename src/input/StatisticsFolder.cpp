/*
 * Builds one Statistics value from the run parameters and the statistics rows, taken either from
 * texts in memory or from a folder. The parameters are parsed first on both paths, because their
 * pore and throat counts decide how many rows the later readers take. Only the folder path looks
 * for throat ends, and it rewrites reader errors so that they name the file's full path.
 */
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

// The line for a file of the folder that cannot be read.
std::string cannotRead(const std::filesystem::path& folder, const char* name, const char* what)
{
    return (folder / name).string() + ": cannot be read; expected " + what;
}

// The readers' messages start with the bare file name; say which folder.
std::string withFolder(const std::filesystem::path& folder, const std::string& message)
{
    for (const char* name : {parameterFileName, poreStatisticsFileName, throatStatisticsFileName, throatEndsFileName}) {
        if (message.starts_with(name)) {
            // With folder "run", "PoreData.txt: ..." becomes "run/PoreData.txt: ...". Messages
            // built by cannotRead already start with the folder, so normally no bare name matches
            // and they pass through unchanged.
            return (folder / name).string() + message.substr(std::strlen(name));
        }
    }
    return message;
}

} // namespace

// There is no text for throat ends here, so throatEnds keeps its default. Reader errors leave as
// they are, since there is no folder to name.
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
            readInputTokens(folder / parameterFileName, cannotRead(folder, parameterFileName, "the box and the counts"),
                            parameterFileTokens, InputTokens::words));
        Statistics statistics;
        statistics.lengthX = parameters.lengthX;
        statistics.lengthY = parameters.lengthY;
        statistics.lengthZ = parameters.lengthZ;
        statistics.pores = readPoreStatistics(folder, parameters.numPores, 1,
                                              cannotRead(folder, poreStatisticsFileName, "the pore statistics"));
        statistics.throats
            = readThroatStatistics(folder, parameters.numThroatsDesired, 1,
                                   cannotRead(folder, throatStatisticsFileName, "the throat statistics"));
        // An absent file is no error and leaves throatEnds at its default. The throat count is
        // used again because row k here describes row k of the throats.
        if (hasThroatEndStatistics(folder)) {
            statistics.throatEnds = readThroatEndStatistics(folder, parameters.numThroatsDesired);
        }
        return statistics;
    } catch (const FileError& error) {
        // This handler stands before the RunError one so that a file failure keeps its own type;
        // where() is passed on as it came.
        throw FileError(withFolder(folder, error.what()), error.where());
    } catch (const RunError& error) {
        throw RunError(withFolder(folder, error.what()), error.where());
    }
}

} // namespace eqnet

#include "input/StatisticsFolder.h"

#include <cstring>
#include <string>

#include "base/RunError.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

std::string readOrFail(const std::filesystem::path& folder, const char* name, const char* what)
{
    auto text = readWholeFile(folder / name);
    if (!text) {
        throw RunError((folder / name).string() + ": cannot be read; expected " + what);
    }
    return std::move(*text);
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
    const std::string parameterText = readOrFail(folder, parameterFileName, "the box and the counts");
    const std::string poreText = readOrFail(folder, poreStatisticsFileName, "the pore statistics");
    const std::string throatText = readOrFail(folder, throatStatisticsFileName, "the throat statistics");
    try {
        return parseStatistics(parameterText, poreText, throatText);
    } catch (const RunError& error) {
        throw RunError(withFolder(folder, error.what()));
    }
}

} // namespace eqnet

#include "format/StatisticsWriter.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "base/RunError.h"
#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"

namespace eqnet {

namespace {

void requireFinite(double value, const char* file, std::size_t row, int column, const char* meaning)
{
    if (!std::isfinite(value)) {
        throw RunError(std::string(file) + ", row " + std::to_string(row + 1) + ", column " + std::to_string(column)
                       + " (" + meaning + "): expected a finite number, the source gives "
                       + (std::isnan(value) ? "NaN" : "an infinite value"));
    }
}

void requireRowCount(std::size_t rows, const char* file)
{
    if (rows > static_cast<std::size_t>(INT_MAX)) {
        throw RunError(std::string(file) + ": " + std::to_string(rows)
                       + " rows; expected at most 2147483647 (the count of default.dat)");
    }
}

} // namespace

void appendParameterFile(std::string& out, const Statistics& statistics)
{
    out += "Network dimensions X Y Z\n";
    appendShortestValues(out, {statistics.lengthX, statistics.lengthY, statistics.lengthZ});
    out += "\nPores Throats\n";
    appendInteger(out, static_cast<std::int64_t>(statistics.pores.size()), 0);
    out += ' ';
    appendInteger(out, static_cast<std::int64_t>(statistics.throats.size()), 0);
    out += '\n';
}

void appendPoreRow(std::string& out, const PoreDataRow& row)
{
    appendInteger(out, row.coordinationNumber, 0);
    out += ' ';
    appendShortestValues(out, {row.volume, row.radius, row.shapeFactor, row.length});
    out += '\n';
}

void appendThroatRow(std::string& out, const ThroatDataRow& row)
{
    appendShortestValues(out, {row.radius, row.shapeFactor, row.totalLength, row.length, row.volume});
    out += '\n';
}

void appendThroatEndRow(std::string& out, const ThroatEndRow& row)
{
    appendInteger(out, row.side, 0);
    out += ' ';
    appendShortestValues(out, {row.radius1, row.radius2, row.distance, row.sideLength1, row.sideLength2});
    out += '\n';
}

std::string parameterFileText(const Statistics& statistics)
{
    std::string out;
    appendParameterFile(out, statistics);
    return out;
}

std::string poreStatisticsText(const std::vector<PoreDataRow>& rows)
{
    std::string out;
    for (const PoreDataRow& row : rows) {
        appendPoreRow(out, row);
    }
    return out;
}

std::string throatStatisticsText(const std::vector<ThroatDataRow>& rows)
{
    std::string out;
    for (const ThroatDataRow& row : rows) {
        appendThroatRow(out, row);
    }
    return out;
}

std::string throatEndStatisticsText(const std::vector<ThroatEndRow>& rows)
{
    std::string out;
    for (const ThroatEndRow& row : rows) {
        appendThroatEndRow(out, row);
    }
    return out;
}

namespace {

void checkThroatEndsWritable(const Statistics& statistics)
{
    if (statistics.throatEnds.empty()) {
        return;
    }
    if (statistics.throatEnds.size() != statistics.throats.size()) {
        throw RunError(std::string(throatEndsFileName) + ": " + std::to_string(statistics.throatEnds.size())
                       + " rows; expected one for each of the " + std::to_string(statistics.throats.size())
                       + " throat rows");
    }
    for (std::size_t k = 0; k < statistics.throatEnds.size(); ++k) {
        const ThroatEndRow& row = statistics.throatEnds[k];
        requireFinite(row.radius1, throatEndsFileName, k, 2, "radius of end 1");
        requireFinite(row.radius2, throatEndsFileName, k, 3, "radius of end 2");
        requireFinite(row.distance, throatEndsFileName, k, 4, "centre distance");
        requireFinite(row.sideLength1, throatEndsFileName, k, 5, "side length 1");
        requireFinite(row.sideLength2, throatEndsFileName, k, 6, "side length 2");
    }
}

} // namespace

void checkStatisticsWritable(const Statistics& statistics)
{
    const std::array<std::pair<double, const char*>, 3> box{{{statistics.lengthX, "box length along x"},
                                                             {statistics.lengthY, "box length along y"},
                                                             {statistics.lengthZ, "box length along z"}}};
    for (const auto& [length, meaning] : box) {
        // The limits of a run's default.dat: a box it would refuse (as a
        // network near 1e100 m resampled to more pores gives) is not written.
        if (!std::isfinite(length) || !(length > 0.0) || length > maximumBoxLength) {
            std::string found = "a value that is not finite";
            if (std::isfinite(length)) {
                found.clear();
                appendShortest(found, length);
            }
            throw RunError(std::string(parameterFileName) + " (" + meaning + "): expected a positive number of metres"
                           + (length > maximumBoxLength && std::isfinite(length) ? " of at most 1e100" : "")
                           + ", the source gives " + found);
        }
    }
    requireRowCount(statistics.pores.size(), poreStatisticsFileName);
    requireRowCount(statistics.throats.size(), throatStatisticsFileName);
    for (std::size_t k = 0; k < statistics.pores.size(); ++k) {
        const PoreDataRow& row = statistics.pores[k];
        requireFinite(row.volume, poreStatisticsFileName, k, 2, "volume");
        requireFinite(row.radius, poreStatisticsFileName, k, 3, "radius");
        requireFinite(row.shapeFactor, poreStatisticsFileName, k, 4, "shape factor");
        requireFinite(row.length, poreStatisticsFileName, k, 5, "length");
    }
    for (std::size_t k = 0; k < statistics.throats.size(); ++k) {
        const ThroatDataRow& row = statistics.throats[k];
        requireFinite(row.radius, throatStatisticsFileName, k, 1, "radius");
        requireFinite(row.shapeFactor, throatStatisticsFileName, k, 2, "shape factor");
        requireFinite(row.totalLength, throatStatisticsFileName, k, 3, "total length");
        requireFinite(row.length, throatStatisticsFileName, k, 4, "length");
        requireFinite(row.volume, throatStatisticsFileName, k, 5, "volume");
    }
    checkThroatEndsWritable(statistics);
}

} // namespace eqnet

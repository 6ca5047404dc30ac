/*
 * Turns a Statistics into the text of the files a generating run reads, and checks beforehand that
 * its values fit them. The append functions write one line or the whole parameter file onto a
 * caller's string, and the functions returning text build complete files from them. None of these
 * test their values, and the shortest form is defined for finite doubles only, so
 * checkStatisticsWritable has to pass first. That check walks tables which pair row members with
 * file columns, and throws a RunError at the first problem.
 */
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

// `row` counts from 0 as a vector index and is shown from 1, while `column` already counts from 1:
// index 0 is reported as row 1.
void requireFinite(double value, const char* file, std::size_t row, int column, const char* meaning)
{
    if (!std::isfinite(value)) {
        throw RunError(std::string(file) + ", row " + std::to_string(row + 1) + ", column " + std::to_string(column)
                       + " (" + meaning + "): expected a finite number, the source gives "
                       + (std::isnan(value) ? "NaN" : "an infinite value"));
    }
}

// A column of a statistics file that holds real numbers: its number from 1
// and what it holds, for the message.
template <typename Row>
struct RealColumn {
    // A pointer to member, so that one loop can check the columns of different row types.
    double Row::*field;
    int number;
    const char* meaning;
};

// The numbers must follow the order in which appendPoreRow writes the values, or errors point at
// the wrong column. Column 1, the coordination number, is written as an integer and has no entry
// here.
constexpr RealColumn<PoreDataRow> poreColumns[] = {{&PoreDataRow::volume, 2, "volume"},
                                                   {&PoreDataRow::radius, 3, "radius"},
                                                   {&PoreDataRow::shapeFactor, 4, "shape factor"},
                                                   {&PoreDataRow::length, 5, "length"}};
// Starts at column 1, since a throat row has no leading integer; the order is that of
// appendThroatRow.
constexpr RealColumn<ThroatDataRow> throatColumns[] = {{&ThroatDataRow::radius, 1, "radius"},
                                                       {&ThroatDataRow::shapeFactor, 2, "shape factor"},
                                                       {&ThroatDataRow::totalLength, 3, "total length"},
                                                       {&ThroatDataRow::length, 4, "length"},
                                                       {&ThroatDataRow::volume, 5, "volume"}};
constexpr RealColumn<ThroatEndRow> throatEndColumns[] = {{&ThroatEndRow::radius1, 2, "radius of end 1"},
                                                         {&ThroatEndRow::radius2, 3, "radius of end 2"},
                                                         {&ThroatEndRow::distance, 4, "centre distance"},
                                                         {&ThroatEndRow::sideLength1, 5, "side length 1"},
                                                         {&ThroatEndRow::sideLength2, 6, "side length 2"}};

// Row by row, the first value that is not finite is the error.
template <typename Row, std::size_t columnCount>
void requireFiniteRows(const std::vector<Row>& rows, const char* file, const RealColumn<Row> (&columns)[columnCount])
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (const RealColumn<Row>& column : columns) {
            // Member access binds tighter than `.*`, so this takes column.field first and then
            // applies it to the row.
            requireFinite(rows[k].*column.field, file, k, column.number, column.meaning);
        }
    }
}

void requireRowCount(std::size_t rows, const char* file)
{
    // The limit itself passes: 2147483647 rows are accepted, 2147483648 are refused.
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
    // Taken from the vectors themselves, so the header cannot disagree with the number of pore and
    // throat rows.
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

namespace {

// Each appender ends its own line, so rows are joined without a separator, and no rows give an
// empty text.
template <typename Row>
std::string rowsText(const std::vector<Row>& rows, void (*appendRow)(std::string&, const Row&))
{
    std::string out;
    for (const Row& row : rows) {
        appendRow(out, row);
    }
    return out;
}

} // namespace

std::string poreStatisticsText(const std::vector<PoreDataRow>& rows)
{
    return rowsText(rows, appendPoreRow);
}

std::string throatStatisticsText(const std::vector<ThroatDataRow>& rows)
{
    return rowsText(rows, appendThroatRow);
}

std::string throatEndStatisticsText(const std::vector<ThroatEndRow>& rows)
{
    return rowsText(rows, appendThroatEndRow);
}

namespace {

// End rows are optional, but when present they must match the throat rows in number: 2 end rows
// for 3 throats is an error. This equality also carries the throat row limit over to them,
// provided the throat count was checked before.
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
    requireFiniteRows(statistics.throatEnds, throatEndsFileName, throatEndColumns);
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
            // The wording for NaN and infinity, which appendShortest must not be given; a finite
            // length replaces it below.
            std::string found = "a value that is not finite";
            if (std::isfinite(length)) {
                found.clear();
                appendShortest(found, length);
            }
            // The upper limit is mentioned only when a finite length exceeds it: 2e100 gives "of
            // at most 1e100, the source gives 2e+100", while -1 gives just the positive number
            // expected. Infinity also exceeds the maximum, hence the extra finiteness test.
            throw RunError(std::string(parameterFileName) + " (" + meaning + "): expected a positive number of metres"
                           + (length > maximumBoxLength && std::isfinite(length) ? " of at most 1e100" : "")
                           + ", the source gives " + found);
        }
    }
    // The counts need no walk over the rows, so they come before the value checks, and an
    // oversized table is reported ahead of a bad value in it.
    requireRowCount(statistics.pores.size(), poreStatisticsFileName);
    requireRowCount(statistics.throats.size(), throatStatisticsFileName);
    requireFiniteRows(statistics.pores, poreStatisticsFileName, poreColumns);
    requireFiniteRows(statistics.throats, throatStatisticsFileName, throatColumns);
    checkThroatEndsWritable(statistics);
}

} // namespace eqnet

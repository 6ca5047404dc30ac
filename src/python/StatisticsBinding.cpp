/*
 * Exposes network statistics to Python: a box with a pore table and a throat table, made from
 * arrays, read from a folder or sampled from a network's files. The array path checks every cell
 * while copying it into rows, and the properties turn the rows back into arrays with the same
 * columns. Unpickling reuses the array path, so a pickled state meets the same checks. File work
 * runs with the GIL released, which is why Python arguments are converted before it starts.
 */
#include "python/StatisticsBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <new>
#include <stdexcept>

#include "driver/StatisticsCommand.h"
#include "format/NetworkReader.h"
#include "format/StatisticsWriter.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/ResampleStatistics.h"
#include "network/SampleStatistics.h"
#include "python/Docstrings.h"
#include "python/Errors.h"
#include "python/KeywordArguments.h"
#include "python/NumberText.h"
#include "random/DeviceSeed.h"
#include "storage/Transaction.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

// Both tables have this width, which lets TableView and tableArray serve pores and throats alike.
constexpr std::size_t tableColumns = 5;
using ColumnNames = std::array<const char*, tableColumns>;
// Python names of the columns, in the order of the statistics files, and
// the names the error messages use.
constexpr ColumnNames poreColumns{"coordination_number", "volume", "radius", "shape_factor", "length"};
// Parallel to the Python names above: entry k describes column k in an error message, so the two
// lists must be reordered together.
constexpr ColumnNames poreMeanings{"coordination number", "volume", "radius", "shape factor", "length"};
constexpr ColumnNames throatColumns{"radius", "shape_factor", "total_length", "length", "volume"};
constexpr ColumnNames throatMeanings{"radius", "shape factor", "total length", "length", "volume"};

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Writes a shape as Python prints a tuple: "(3,)" for one dimension, "(10, 5)" for two and "()"
// for none.
std::string shapeText(const DoubleArray& array)
{
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
        text += (axis > 0 ? ", " : "") + std::to_string(array.shape(axis));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// Returns parameters with only the three lengths filled in; the row counts are set by fromArrays
// once the tables have been read.
RunParameters boxFrom(const DoubleArray& box)
{
    if (box.ndim() != 1 || box.shape(0) != 3) {
        throw py::value_error("box: expected three lengths in metres (x, y, z), found an array of shape "
                              + shapeText(box));
    }
    constexpr std::array<const char*, 3> axes{"x", "y", "z"};
    std::array<double, 3> lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        lengths[k] = box.at(static_cast<py::ssize_t>(k));
        // The limits of "default.dat": a box that a run would refuse there
        // cannot be generated from here either.
        const bool positive = std::isfinite(lengths[k]) && lengths[k] > 0.0;
        // The message depends on which limit failed. A length of 2e100 is finite and positive, so
        // the text adds "of at most 1e100"; for nan, 0 or -1 it asks just for a positive number.
        if (!positive || lengths[k] > maximumBoxLength) {
            throw py::value_error(std::string("box, length along ") + axes[k] + ": expected a positive number of metres"
                                  + (positive ? " of at most 1e100" : "") + ", found " + numberText(lengths[k]));
        }
    }
    RunParameters parameters;
    parameters.lengthX = lengths[0];
    parameters.lengthY = lengths[1];
    parameters.lengthZ = lengths[2];
    return parameters;
}

// One checked table of a Statistics call: rows() x 5 finite numbers.
class TableView {
public:
    // Settles the shape once, so that the cell readers need to check only values. The view keeps
    // references to the array and the column names, and both must outlive it.
    TableView(const DoubleArray& tableArg, const char* nameArg, const ColumnNames& meaningsArg)
        : table(tableArg), name(nameArg), meanings(meaningsArg)
    {
        // An array without elements counts as a table of no rows in one or two dimensions,
        // whatever its width. Thus an empty list, which arrives with shape (0,), is accepted,
        // while an empty three-dimensional array is refused.
        const bool empty = table.size() == 0 && table.ndim() <= 2;
        if (!empty && (table.ndim() != 2 || table.shape(1) != static_cast<py::ssize_t>(tableColumns))) {
            throw py::value_error(std::string(name) + ": expected a table of 5 columns (" + columnList()
                                  + "), found an array of shape " + shapeText(table));
        }
        rowCount = empty ? 0 : static_cast<std::size_t>(table.shape(0));
        // The row counts end up in int members, so a larger table is refused here, before
        // fromArrays narrows them.
        if (rowCount > static_cast<std::size_t>(INT_MAX)) {
            throw py::value_error(std::string(name) + ": expected at most 2147483647 rows, found "
                                  + std::to_string(rowCount));
        }
    }

    std::size_t rows() const { return rowCount; }

    // Row and column count from 0 here. Nan and both infinities are refused with the position of
    // the cell.
    double real(std::size_t row, std::size_t column) const
    {
        const double value = table.at(static_cast<py::ssize_t>(row), static_cast<py::ssize_t>(column));
        if (!std::isfinite(value)) {
            fail(row, column, "a finite number", value);
        }
        return value;
    }

    // Reads a cell that must hold an integer, such as a coordination number: 4.0 gives 4, while
    // 4.5 is refused.
    int whole(std::size_t row, std::size_t column) const
    {
        const double value = real(row, column);
        // The range is tested before the cast, because converting a double that does not fit an
        // int is undefined in C++. Nan and infinities have already been refused by real.
        if (std::floor(value) != value || value < INT_MIN || value > INT_MAX) {
            fail(row, column, "a whole number within the 32-bit range", value);
        }
        return static_cast<int>(value);
    }

private:
    std::string columnList() const
    {
        std::string list;
        for (const char* meaning : meanings) {
            list += (list.empty() ? "" : ", ") + std::string(meaning);
        }
        return list;
    }

    // Positions are reported from 1, so the cell at row 0, column 2 of the pore table is named as
    // row 1, column 3 (radius). It always throws, which lets the callers return the value after
    // their test.
    [[noreturn]] void fail(std::size_t row, std::size_t column, const char* expected, double found) const
    {
        throw py::value_error(std::string(name) + ", row " + std::to_string(row + 1) + ", column "
                              + std::to_string(column + 1) + " (" + meanings[column] + "): expected " + expected
                              + ", found " + numberText(found));
    }

    const DoubleArray& table;
    const char* name;
    const ColumnNames& meanings;
    std::size_t rowCount = 0;
};

// The constructor of eqnet.Statistics, also used for unpickling. Box, pores and throats are
// checked in that order, so the first fault found in this order is the one reported.
StatisticsTables fromArrays(const DoubleArray& box, const DoubleArray& poreArray, const DoubleArray& throatArray)
{
    StatisticsTables statistics;
    statistics.parameters = boxFrom(box);
    const TableView pores(poreArray, "pores", poreMeanings);
    statistics.pores.reserve(pores.rows());
    for (std::size_t row = 0; row < pores.rows(); ++row) {
        // The members are in the row type's order, not the table's, hence the mixed column
        // numbers: the length comes second but is read from column 4. The cells are read in the
        // order written, so a row with bad length and bad volume reports the length.
        statistics.pores.push_back({.coordinationNumber = pores.whole(row, 0),
                                    .length = pores.real(row, 4),
                                    .volume = pores.real(row, 1),
                                    .radius = pores.real(row, 2),
                                    .shapeFactor = pores.real(row, 3)});
    }
    const TableView throats(throatArray, "throats", throatMeanings);
    statistics.throats.reserve(throats.rows());
    for (std::size_t row = 0; row < throats.rows(); ++row) {
        // Here too the columns are out of sequence: the shape factor is the last member but comes
        // from column 1.
        statistics.throats.push_back({.radius = throats.real(row, 0),
                                      .totalLength = throats.real(row, 2),
                                      .length = throats.real(row, 3),
                                      .volume = throats.real(row, 4),
                                      .shapeFactor = throats.real(row, 1)});
    }
    // The counts are taken from the rows themselves, so parameters and tables agree. The casts fit
    // because TableView limits the rows to INT_MAX.
    statistics.parameters.numPores = static_cast<int>(statistics.pores.size());
    statistics.parameters.numThroatsDesired = static_cast<int>(statistics.throats.size());
    return statistics;
}

// Runs with the GIL released by the guard in bindStatistics, so it must not touch Python objects.
// The parameters are read first because they tell how many pore and throat rows to expect. Without
// a file of throat ends that table is left empty, which has_throat_places then reports as False.
StatisticsTables readFolder(const std::filesystem::path& folder)
{
    StatisticsTables statistics;
    statistics.parameters = readRunParameters(folder);
    statistics.pores = readPoreStatistics(folder, statistics.parameters.numPores);
    statistics.throats = readThroatStatistics(folder, statistics.parameters.numThroatsDesired);
    if (hasThroatEndStatistics(folder)) {
        statistics.throatEnds = readThroatEndStatistics(folder, statistics.parameters.numThroatsDesired);
    }
    return statistics;
}

// Statistics that would write as statistics files (so their counts fit an
// int) as the tables of eqnet.Statistics.
StatisticsTables tablesOf(Statistics statistics, std::optional<std::uint32_t> seed)
{
    // Comes first because the casts below rely on the counts having been checked.
    checkStatisticsWritable(statistics);
    StatisticsTables tables;
    tables.parameters.lengthX = statistics.lengthX;
    tables.parameters.lengthY = statistics.lengthY;
    tables.parameters.lengthZ = statistics.lengthZ;
    tables.parameters.numPores = static_cast<int>(statistics.pores.size());
    tables.parameters.numThroatsDesired = static_cast<int>(statistics.throats.size());
    // The rows are moved only after their sizes were taken above; the other way round the counts
    // would read emptied vectors.
    tables.pores = std::move(statistics.pores);
    tables.throats = std::move(statistics.throats);
    tables.throatEnds = std::move(statistics.throatEnds);
    tables.seed = seed;
    return tables;
}

// The network's own rows, or `pores` rows drawn from them with the seed
// (from the random device when none is given), as `eqnet statistics` does.
StatisticsTables fromNetwork(const std::filesystem::path& prefix, const py::object& poresArg, const py::object& seedArg)
{
    // Both Python arguments become plain optional numbers while the GIL is still held. The work
    // below sees just these.
    const auto pores = wholeArgument(poresArg, "pores", poreCountRange);
    auto seed = wholeArgument(seedArg, "seed", seedRange);
    if (seed && !pores) {
        throw py::value_error("seed needs pores (without pores the rows are the network's own, nothing is drawn)");
    }
    // The first function does the work; the second supplies the message for running out of memory.
    return withoutGil(
        [&] {
            const auto paths = networkFilePaths(prefix);
            // The claim on the network's files covers reading and sampling. It is released before
            // rows are drawn, since drawing works on the sample in memory and needs the files no
            // longer.
            ReadClaim reading({paths.begin(), paths.end()});
            Statistics sample = sampleStatistics(readNetworkFiles(prefix));
            reading.release();
            // Without pores the network's own rows are returned, and the seed is empty because
            // nothing was drawn.
            if (!pores) {
                return tablesOf(std::move(sample), std::nullopt);
            }
            // The seed actually used is stored with the tables, also when it came from the device,
            // so a caller can read it and ask for the same draw again.
            const auto seedWord = seed ? static_cast<std::uint32_t>(*seed) : seedWordFromDevice();
            return tablesOf(resampleStatistics(sample, static_cast<int>(*pores), seedWord), seedWord);
        },
        [&] {
            return "not enough memory for the statistics of network \"" + prefix.string()
                + "\"; expected a smaller network or pores";
        });
}

// A new (rows, 5) array; fill(row, out) writes one row's five values.
template <typename Row, typename Fill>
py::array_t<double> tableArray(const std::vector<Row>& rows, Fill fill)
{
    // With no rows the array has shape (0, 5), which TableView accepts, so empty tables survive
    // pickling.
    py::array_t<double> table({rows.size(), tableColumns});
    auto cells = table.mutable_unchecked<2>();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto r = static_cast<py::ssize_t>(row);
        // The fill function alone decides which member goes to which column; this loop only copies
        // its five values.
        const std::array<double, tableColumns> values = fill(rows[row]);
        for (std::size_t column = 0; column < tableColumns; ++column) {
            cells(r, static_cast<py::ssize_t>(column)) = values[column];
        }
    }
    return table;
}

// Undoes the column mapping of fromArrays: values leave in the order of poreColumns. A new array
// is made on each call, so writing into the result does not alter the statistics.
py::array_t<double> poreTable(const StatisticsTables& s)
{
    return tableArray(s.pores, [](const PoreDataRow& row) {
        return std::array<double, tableColumns>{static_cast<double>(row.coordinationNumber), row.volume, row.radius,
                                                row.shapeFactor, row.length};
    });
}

// The counterpart for throats, in the order of throatColumns; as above, the result is a fresh
// copy.
py::array_t<double> throatTable(const StatisticsTables& s)
{
    return tableArray(s.throats, [](const ThroatDataRow& row) {
        return std::array<double, tableColumns>{row.radius, row.shapeFactor, row.totalLength, row.length, row.volume};
    });
}

py::array_t<double> boxArray(const StatisticsTables& s)
{
    const RunParameters& p = s.parameters;
    // The array copies the three values from the temporary, which lives until the end of this
    // statement, so no pointer to it is kept.
    return py::array_t<double>(3, std::array<double, 3>{p.lengthX, p.lengthY, p.lengthZ}.data());
}

// The three files of `eqnet statistics`, replacing their targets together.
void writeFolder(const StatisticsTables& s, const std::filesystem::path& folder)
{
    // With the error code, a path that cannot be examined counts as no directory and gives the
    // ValueError below instead of a filesystem exception.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw py::value_error("folder \"" + folder.string() + "\" does not exist; expected an existing folder");
    }
    // The rows are copied while the GIL is held, so the writing that follows works on its own
    // data.
    Statistics statistics;
    statistics.lengthX = s.parameters.lengthX;
    statistics.lengthY = s.parameters.lengthY;
    statistics.lengthZ = s.parameters.lengthZ;
    statistics.pores = s.pores;
    statistics.throats = s.throats;
    statistics.throatEnds = s.throatEnds;
    // Released only for the file writing, and taken again when the function returns or throws.
    const py::gil_scoped_release release;
    writeStatisticsFiles(statistics, folder);
}

// The throat places as a list of (side, radius1, radius2, distance,
// sideLength1, sideLength2) tuples, for pickling.
py::list placesList(const StatisticsTables& s)
{
    // The six values are written in the order in which unpickledStatistics reads them. Statistics
    // without throat places give an empty list.
    py::list places;
    for (const ThroatEndRow& row : s.throatEnds) {
        places.append(
            py::make_tuple(row.side, row.radius1, row.radius2, row.distance, row.sideLength1, row.sideLength2));
    }
    return places;
}

// Pickled as the arrays the constructor takes, the seed and the throat
// places; unpickling checks them as the constructor does (a state of four
// items, without places, is read as well).
py::tuple pickledStatistics(const StatisticsTables& s)
{
    // An absent seed is stored as None. The position of each item is the pickle format.
    return py::make_tuple(boxArray(s), poreTable(s), throatTable(s), s.seed, placesList(s));
}

// Lets fromArrays check the first three items, then adds the seed and, if there is a fifth item,
// the throat places.
StatisticsTables unpickledStatistics(const py::tuple& state)
{
    if (state.size() != 4 && state.size() != 5) {
        throw py::value_error("Statistics: expected a pickled state of 4 or 5 items, found "
                              + std::to_string(state.size()));
    }
    StatisticsTables tables
        = fromArrays(state[0].cast<DoubleArray>(), state[1].cast<DoubleArray>(), state[2].cast<DoubleArray>());
    tables.seed = state[3].cast<std::optional<std::uint32_t>>();
    if (state.size() == 5) {
        for (const py::handle place : state[4].cast<py::list>()) {
            const auto row = place.cast<std::tuple<int, double, double, double, double, double>>();
            tables.throatEnds.push_back({std::get<0>(row), std::get<1>(row), std::get<2>(row), std::get<3>(row),
                                         std::get<4>(row), std::get<5>(row)});
        }
        // Places are either absent or one per throat row. With 3 throat rows, 0 or 3 places are
        // accepted and 2 are refused.
        if (!tables.throatEnds.empty() && tables.throatEnds.size() != tables.throats.size()) {
            throw py::value_error("Statistics: expected a pickled throat place for each of the "
                                  + std::to_string(tables.throats.size()) + " throat rows, found "
                                  + std::to_string(tables.throatEnds.size()));
        }
    }
    return tables;
}

// A tuple, so that Python code cannot change the shared column names in place.
py::tuple namesOf(const ColumnNames& names)
{
    py::tuple tuple(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        tuple[k] = py::str(names[k]);
    }
    return tuple;
}

} // namespace

// Registers the class and the two functions that return it. The class comes first so that its type
// is known when the functions are bound.
void bindStatistics(py::module_& module)
{
    py::class_<StatisticsTables> statistics(module, "Statistics", docs::statistics);
    statistics.attr("pore_columns") = namesOf(poreColumns);
    statistics.attr("throat_columns") = namesOf(throatColumns);
    // Box, pores and throats are computed from the rows at each access, whereas the seed is read
    // directly from its member.
    statistics.def(py::init(&fromArrays), py::arg("box"), py::arg("pores"), py::arg("throats"))
        .def_property_readonly("box", &boxArray, docs::statisticsBox)
        .def_property_readonly("pores", &poreTable, docs::statisticsPores)
        .def_property_readonly("throats", &throatTable, docs::statisticsThroats)
        .def_readonly("seed", &StatisticsTables::seed, docs::statisticsSeed)
        .def_property_readonly(
            "has_throat_places", [](const StatisticsTables& s) { return !s.throatEnds.empty(); },
            docs::statisticsHasThroatPlaces)
        .def("write", &writeFolder, py::arg("folder"), docs::statisticsWrite)
        .def(py::pickle(&pickledStatistics, &unpickledStatistics))
        .def("__repr__", [](const StatisticsTables& s) {
            const RunParameters& p = s.parameters;
            return "<eqnet.Statistics: " + std::to_string(s.pores.size()) + " pore rows, "
                + std::to_string(s.throats.size()) + " throat rows, box " + numberText(p.lengthX) + " x "
                + numberText(p.lengthY) + " x " + numberText(p.lengthZ) + " m>";
        });

    // The guard releases the GIL only around the call itself; the folder is converted before it
    // and the result after it.
    module.def("read_statistics", &readFolder, py::arg("folder"), py::call_guard<py::gil_scoped_release>(),
               docs::readStatistics);
    // No guard here, as the function first has to read its Python arguments and releases the GIL
    // by itself afterwards.
    module.def("statistics_from_network", &fromNetwork, py::arg("prefix"), py::arg("pores") = py::none(),
               py::arg("seed") = py::none(), docs::statisticsFromNetwork);
}

} // namespace eqnet::python

#include "flow/ConductanceMatrix.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "flow/RowMatrix.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

// The unknowns (or end codes) of each throat's two ends, found once for
// the passes below.
struct EndUnknowns {
    int a;
    int b;
};

std::vector<EndUnknowns> endUnknownsOf(const ThroatEnds& network, const FlowingCluster& flowing, int threads)
{
    std::vector<EndUnknowns> ends(network.links.size());
    parallelFor(ends.size(), 4 * rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            ends[t] = {unknownOf(network, flowing, network.links[t].pore1),
                       unknownOf(network, flowing, network.links[t].pore2)};
        }
    });
    return ends;
}

// The throats of each unknown's row, in throat order: those of row i are
// throat[start[i]] .. throat[start[i + 1] - 1]. A throat from a pore back
// to itself carries nothing and is in no row.
struct RowThroats {
    std::vector<std::int64_t> start;
    std::vector<int> throat;
};

// Counted and placed (on threads in any order, then each row's throats
// sorted: the result of placing them in throat order on one thread).
RowThroats rowThroatsOf(const std::vector<EndUnknowns>& ends, int unknowns, int threads)
{
    const auto rows = static_cast<std::size_t>(unknowns);
    RowThroats result;
    result.start.assign(rows + 1, 0);
    auto forEachEnd = [&](auto&& take) {
        parallelFor(ends.size(), 4 * rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t t = begin; t < end; ++t) {
                const int a = ends[t].a;
                const int b = ends[t].b;
                if (a >= 0 && a == b) {
                    continue;
                }
                if (a >= 0) {
                    take(a, t);
                }
                if (b >= 0) {
                    take(b, t);
                }
            }
        });
    };
    const bool shared = parallelWorkers(ends.size(), 4 * rowsPerPiece, threads) > 1;
    forEachEnd([&](int row, std::size_t) { countUp(result.start[static_cast<std::size_t>(row) + 1], shared); });
    for (std::size_t i = 0; i < rows; ++i) {
        result.start[i + 1] += result.start[i];
    }
    result.throat.resize(static_cast<std::size_t>(result.start[rows]));
    std::vector<std::int64_t> next(result.start.begin(), result.start.end() - 1);
    forEachEnd([&](int row, std::size_t t) {
        const std::int64_t at = countUp(next[static_cast<std::size_t>(row)], shared);
        result.throat[static_cast<std::size_t>(at)] = static_cast<int>(t);
    });
    if (shared) {
        parallelFor(rows, rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                std::sort(result.throat.begin() + result.start[i], result.throat.begin() + result.start[i + 1]);
            }
        });
    }
    return result;
}

// Sorts the entries of one row by column and adds up those of parallel
// throats in the order they came; returns the row's new end.
int mergeRow(int* columns, double* values, int begin, int end)
{
    for (int k = begin + 1; k < end; ++k) {
        const int column = columns[k];
        const double value = values[k];
        int j = k;
        for (; j > begin && columns[j - 1] > column; --j) {
            columns[j] = columns[j - 1];
            values[j] = values[j - 1];
        }
        columns[j] = column;
        values[j] = value;
    }
    int writeAt = begin;
    for (int k = begin; k < end; ++k) {
        if (k > begin && columns[writeAt - 1] == columns[k]) {
            values[writeAt - 1] += values[k];
        } else {
            columns[writeAt] = columns[k];
            values[writeAt] = values[k];
            ++writeAt;
        }
    }
    return writeAt;
}

// The rows' room before merging: the diagonal and one entry per throat to
// another flowing pore. Sets the row starts; refuses a matrix past int's
// range.
void reserveRows(const std::vector<EndUnknowns>& ends, const RowThroats& rows, LinearSystem& system, int threads)
{
    const auto count = static_cast<std::size_t>(system.matrix.rows());
    std::vector<int> rowSize(count);
    parallelFor(count, rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            int size = 1;
            for (auto k = rows.start[i]; k < rows.start[i + 1]; ++k) {
                const EndUnknowns& ofThroat = ends[static_cast<std::size_t>(rows.throat[static_cast<std::size_t>(k)])];
                size += ofThroat.a >= 0 && ofThroat.b >= 0 ? 1 : 0;
            }
            rowSize[i] = size;
        }
    });
    int* outer = system.matrix.outerIndexPtr();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        outer[i] = static_cast<int>(total);
        total += rowSize[i];
        if (total > INT_MAX) {
            throw RunError("the network is too large for one flow solve (more than " + std::to_string(INT_MAX)
                           + " matrix entries)");
        }
    }
    outer[count] = static_cast<int>(total);
    system.matrix.resizeNonZeros(static_cast<Eigen::Index>(total));
    adviseHugePages(system.matrix.valuePtr(), static_cast<std::size_t>(total) * sizeof(double));
    adviseHugePages(system.matrix.innerIndexPtr(), static_cast<std::size_t>(total) * sizeof(int));
}

// Row i from its throats in throat order: the diagonal first, then one
// entry per neighbour, merged; a throat to the inlet also adds to the
// right side. Returns the merged row's end. A row whose every throat has
// conductance 0 carries nothing: it gets a diagonal of 1 (potential 0).
int fillRow(const std::vector<EndUnknowns>& ends, const std::vector<double>& conductance, const RowThroats& rows,
            std::size_t i, LinearSystem& system)
{
    const int first = system.matrix.outerIndexPtr()[i];
    int* columns = system.matrix.innerIndexPtr();
    double* values = system.matrix.valuePtr();
    columns[first] = static_cast<int>(i);
    values[first] = 0.0;
    int end = first + 1;
    for (auto k = rows.start[i]; k < rows.start[i + 1]; ++k) {
        const auto t = static_cast<std::size_t>(rows.throat[static_cast<std::size_t>(k)]);
        const int other = ends[t].a == static_cast<int>(i) ? ends[t].b : ends[t].a;
        const double g = conductance[t];
        values[first] += g;
        if (other >= 0) {
            columns[end] = other;
            values[end] = -g;
            ++end;
        } else if (other == inletEnd) {
            system.rightSide[static_cast<Eigen::Index>(i)] += g * inletPotential;
        }
    }
    end = mergeRow(columns, values, first, end);
    for (int k = first; k < end; ++k) {
        if (columns[k] == static_cast<int>(i) && values[k] == 0.0) {
            values[k] = 1.0;
        }
    }
    return end;
}

// Closes the gaps the merges left between rows (from the first, if any:
// most networks have no parallel throats).
void closeGaps(LinearSystem& system, const std::vector<int>& rowEnd)
{
    int* outer = system.matrix.outerIndexPtr();
    int* columns = system.matrix.innerIndexPtr();
    double* values = system.matrix.valuePtr();
    std::size_t first = 0;
    while (first < rowEnd.size() && rowEnd[first] == outer[first + 1]) {
        ++first;
    }
    if (first == rowEnd.size()) {
        return;
    }
    int writeAt = outer[first];
    for (std::size_t i = first; i < rowEnd.size(); ++i) {
        const int begin = outer[i];
        outer[i] = writeAt;
        for (int k = begin; k < rowEnd[i]; ++k, ++writeAt) {
            columns[writeAt] = columns[k];
            values[writeAt] = values[k];
        }
    }
    outer[rowEnd.size()] = writeAt;
    system.matrix.resizeNonZeros(writeAt);
}

double directFluxOf(const std::vector<EndUnknowns>& ends, const std::vector<double>& conductance)
{
    double flux = 0.0;
    for (std::size_t t = 0; t < ends.size(); ++t) {
        const int a = ends[t].a;
        const int b = ends[t].b;
        if ((a == inletEnd && b == outletEnd) || (a == outletEnd && b == inletEnd)) {
            flux += conductance[t] * inletPotential;
        }
    }
    return flux;
}

} // namespace

int unknownOf(const ThroatEnds& network, const FlowingCluster& flowing, int id)
{
    switch (endKind(network.numPores, id)) {
    case EndKind::pore:
        return flowing.unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0
            ? flowing.unknownOfPore[static_cast<std::size_t>(id - 1)]
            : leftOutEnd;
    case EndKind::inlet:
        return inletEnd;
    case EndKind::outlet:
        return outletEnd;
    case EndKind::none:
        break;
    }
    return leftOutEnd;
}

LinearSystem assembleConductanceSystem(const ThroatEnds& network, const FlowingCluster& flowing,
                                       const std::vector<double>& conductance, int threads)
{
    const int n = flowing.unknowns;
    LinearSystem system;
    system.matrix.resize(n, n);
    system.rightSide = Eigen::VectorXd::Zero(n);
    std::vector<int> rowEnd(static_cast<std::size_t>(n));
    {
        const std::vector<EndUnknowns> ends = endUnknownsOf(network, flowing, threads);
        system.directFlux = directFluxOf(ends, conductance);
        const RowThroats rows = rowThroatsOf(ends, n, threads);
        reserveRows(ends, rows, system, threads);
        parallelFor(rowEnd.size(), rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                rowEnd[i] = fillRow(ends, conductance, rows, i, system);
            }
        });
    }
    closeGaps(system, rowEnd);
    return system;
}

} // namespace eqnet

#include "flow/ConductanceMatrix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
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
    std::vector<EndUnknowns> ends;
    fillLarge(ends, network.links.size(), EndUnknowns{leftOutEnd, leftOutEnd}, threads);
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
    fillLarge(result.start, rows + 1, std::int64_t{0}, threads);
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
    fillLarge(result.throat, static_cast<std::size_t>(result.start[rows]), 0, threads);
    std::vector<std::int64_t> next;
    reserveLargeOnThreads(next, rows, threads);
    next.assign(result.start.begin(), result.start.end() - 1);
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

// Where the rows of N systems of one pattern go: the shared row starts and
// columns, and each system's values and right side, read from its
// conductances.
template <std::size_t N>
struct RowsTarget {
    int* outer = nullptr;
    int* columns = nullptr;
    std::array<double*, N> values{};
    std::array<double*, N> rightSide{};
    std::array<const std::vector<double>*, N> conductance{};
};

// Sorts the entries of one row by column (moving every system's values
// alike) and adds up those of parallel throats in the order they came;
// returns the row's new end.
template <std::size_t N>
int mergeRow(const RowsTarget<N>& target, int begin, int end)
{
    int* columns = target.columns;
    for (int k = begin + 1; k < end; ++k) {
        const int column = columns[k];
        std::array<double, N> value;
        for (std::size_t s = 0; s < N; ++s) {
            value[s] = target.values[s][k];
        }
        int j = k;
        for (; j > begin && columns[j - 1] > column; --j) {
            columns[j] = columns[j - 1];
            for (std::size_t s = 0; s < N; ++s) {
                target.values[s][j] = target.values[s][j - 1];
            }
        }
        columns[j] = column;
        for (std::size_t s = 0; s < N; ++s) {
            target.values[s][j] = value[s];
        }
    }
    int writeAt = begin;
    for (int k = begin; k < end; ++k) {
        const bool repeated = k > begin && columns[writeAt - 1] == columns[k];
        if (!repeated) {
            columns[writeAt] = columns[k];
        }
        for (std::size_t s = 0; s < N; ++s) {
            if (repeated) {
                target.values[s][writeAt - 1] += target.values[s][k];
            } else {
                target.values[s][writeAt] = target.values[s][k];
            }
        }
        writeAt += repeated ? 0 : 1;
    }
    return writeAt;
}

// The rows' room before merging: the diagonal and one entry per throat to
// another flowing pore. Fills `outer` (count + 1 starts) and returns the
// entries; refuses a matrix past int's range.
int reserveRows(const std::vector<EndUnknowns>& ends, const RowThroats& rows, std::size_t count, int* outer,
                int threads)
{
    std::vector<int> rowSize;
    fillLarge(rowSize, count, 0, threads);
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
    return static_cast<int>(total);
}

// Row i from its throats in throat order: the diagonal first, then one
// entry per neighbour, merged; a throat to the inlet also adds to the
// right side. Returns the merged row's end. A row whose every throat has
// conductance 0 carries nothing: it gets a diagonal of 1 (potential 0).
template <std::size_t N>
int fillRow(const std::vector<EndUnknowns>& ends, const RowThroats& rows, std::size_t i, const RowsTarget<N>& target)
{
    const int first = target.outer[i];
    target.columns[first] = static_cast<int>(i);
    for (std::size_t s = 0; s < N; ++s) {
        target.values[s][first] = 0.0;
    }
    int end = first + 1;
    for (auto k = rows.start[i]; k < rows.start[i + 1]; ++k) {
        const auto t = static_cast<std::size_t>(rows.throat[static_cast<std::size_t>(k)]);
        const int other = ends[t].a == static_cast<int>(i) ? ends[t].b : ends[t].a;
        for (std::size_t s = 0; s < N; ++s) {
            const double g = (*target.conductance[s])[t];
            target.values[s][first] += g;
            if (other >= 0) {
                target.values[s][end] = -g;
            } else if (other == inletEnd) {
                target.rightSide[s][i] += g * inletPotential;
            }
        }
        if (other >= 0) {
            target.columns[end] = other;
            ++end;
        }
    }
    end = mergeRow(target, first, end);
    for (int k = first; k < end; ++k) {
        for (std::size_t s = 0; s < N; ++s) {
            if (target.columns[k] == static_cast<int>(i) && target.values[s][k] == 0.0) {
                target.values[s][k] = 1.0;
            }
        }
    }
    return end;
}

// Closes the gaps the merges left between rows (from the first, if any:
// most networks have no parallel throats); returns the entries.
template <std::size_t N>
int closeGaps(const RowsTarget<N>& target, const std::vector<int>& rowEnd)
{
    int* outer = target.outer;
    std::size_t first = 0;
    while (first < rowEnd.size() && rowEnd[first] == outer[first + 1]) {
        ++first;
    }
    if (first == rowEnd.size()) {
        return outer[rowEnd.size()];
    }
    int writeAt = outer[first];
    for (std::size_t i = first; i < rowEnd.size(); ++i) {
        const int begin = outer[i];
        outer[i] = writeAt;
        for (int k = begin; k < rowEnd[i]; ++k, ++writeAt) {
            target.columns[writeAt] = target.columns[k];
            for (std::size_t s = 0; s < N; ++s) {
                target.values[s][writeAt] = target.values[s][k];
            }
        }
    }
    outer[rowEnd.size()] = writeAt;
    return writeAt;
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

// The systems of N conductances on one pattern: room(entries) sizes the
// arrays for the rows before merging and returns where they go (with
// `outer` of rows + 1 starts and zeroed right sides); returns the
// entries after merging.
template <std::size_t N, class Room>
int assembleRows(const ThroatEnds& network, const FlowingCluster& flowing,
                 const std::array<const std::vector<double>*, N>& conductance, int threads,
                 std::array<double, N>& directFlux, Room&& room)
{
    const auto n = static_cast<std::size_t>(flowing.unknowns);
    std::vector<int> rowEnd;
    fillLarge(rowEnd, n, 0, threads);
    RowsTarget<N> target;
    {
        const std::vector<EndUnknowns> ends = endUnknownsOf(network, flowing, threads);
        for (std::size_t s = 0; s < N; ++s) {
            directFlux[s] = directFluxOf(ends, *conductance[s]);
        }
        const RowThroats rows = rowThroatsOf(ends, flowing.unknowns, threads);
        std::vector<int> outer;
        fillLarge(outer, n + 1, 0, threads);
        const int entries = reserveRows(ends, rows, n, outer.data(), threads);
        target = room(entries);
        std::copy(outer.begin(), outer.end(), target.outer);
        target.conductance = conductance;
        parallelFor(rowEnd.size(), rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                rowEnd[i] = fillRow(ends, rows, i, target);
            }
        });
    }
    return closeGaps(target, rowEnd);
}

// An array of `count` items left unset, on huge pages given on the threads.
template <typename T>
std::unique_ptr<T[]> uninitializedOnThreads(std::size_t count, int threads)
{
    auto items = std::make_unique_for_overwrite<T[]>(count);
    adviseHugePages(items.get(), count * sizeof(T));
    populateOnThreads(items.get(), count * sizeof(T), threads);
    return items;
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
    std::array<double, 1> directFlux{};
    const int entries = assembleRows<1>(network, flowing, {&conductance}, threads, directFlux, [&](int room) {
        system.matrix.resizeNonZeros(room);
        adviseHugePages(system.matrix.valuePtr(), static_cast<std::size_t>(room) * sizeof(double));
        adviseHugePages(system.matrix.innerIndexPtr(), static_cast<std::size_t>(room) * sizeof(int));
        return RowsTarget<1>{system.matrix.outerIndexPtr(),
                             system.matrix.innerIndexPtr(),
                             {system.matrix.valuePtr()},
                             {system.rightSide.data()},
                             {}};
    });
    system.matrix.resizeNonZeros(entries);
    system.directFlux = directFlux[0];
    return system;
}

SystemPair assembleConductanceSystems(const ThroatEnds& network, const FlowingCluster& flowing,
                                      const std::vector<double>& first, const std::vector<double>& second, int threads)
{
    SystemPair pair;
    pair.rows = flowing.unknowns;
    const auto n = static_cast<std::size_t>(std::max(pair.rows, 0));
    fillLarge(pair.outer, n + 1, 0, threads);
    for (std::vector<double>& side : pair.rightSide) {
        fillLarge(side, n, 0.0, threads);
    }
    pair.entries = assembleRows<2>(network, flowing, {&first, &second}, threads, pair.directFlux, [&](int room) {
        const auto count = static_cast<std::size_t>(room);
        // Written row by row on the threads (every entry before it is read):
        // their pages are given there, and no pass clears them first.
        pair.inner = uninitializedOnThreads<int>(count, threads);
        RowsTarget<2> target{pair.outer.data(), pair.inner.get(), {}, {}, {}};
        for (std::size_t s = 0; s < 2; ++s) {
            pair.values[s] = uninitializedOnThreads<double>(count, threads);
            target.values[s] = pair.values[s].get();
            target.rightSide[s] = pair.rightSide[s].data();
        }
        return target;
    });
    return pair;
}

} // namespace eqnet

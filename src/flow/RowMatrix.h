#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/Parallel.h"

namespace eqnet {

// A compressed row-major matrix as raw arrays, owned elsewhere.
struct RowView {
    int rows = 0;
    const int* outer = nullptr;
    const int* inner = nullptr;
    const double* values = nullptr;
};

// A compressed row-major matrix that owns its arrays; columns ascend in
// each row.
struct RowMatrix {
    int rows = 0;
    int columns = 0;
    std::vector<int> outer{0};
    std::vector<int> inner;
    std::vector<double> values;
};

inline RowView viewOf(const RowMatrix& matrix)
{
    return {matrix.rows, matrix.outer.data(), matrix.inner.data(), matrix.values.data()};
}

// Collects the entries of one row in any order, then appends the row to a
// matrix with its columns ascending and equal columns summed in the order
// they came.
class RowBuilder {
public:
    explicit RowBuilder(int columns) : slotOf(static_cast<std::size_t>(columns), -1) { }

    void add(int column, double value)
    {
        int& slot = slotOf[static_cast<std::size_t>(column)];
        if (slot < 0) {
            slot = static_cast<int>(used.size());
            used.push_back(column);
            sums.push_back(0.0);
        }
        sums[static_cast<std::size_t>(slot)] += value;
    }

    // Appends the row collected so far and starts the next.
    void appendTo(RowMatrix& matrix);

private:
    std::vector<int> slotOf;
    std::vector<int> used;
    std::vector<double> sums;
    std::vector<int> order;
};

// Rows are built in pieces of this many, whatever the thread count.
inline constexpr int rowsPerPiece = 4096;

// Adds 1 to a count and returns the count before: atomically when threads
// share the counts (as the placing passes of a counting sort on threads do).
template <class Count>
Count countUp(Count& count, bool shared)
{
    return shared ? std::atomic_ref<Count>(count).fetch_add(1, std::memory_order_relaxed) : count++;
}

// The transpose, on up to `threads` threads (the same for any count).
RowMatrix transposed(const RowMatrix& matrix, int threads = 1);

// The pieces' rows one after another in one matrix (the pieces are emptied).
RowMatrix joinedRows(std::vector<RowMatrix>& pieces, int columns, int threads);

// Rows 0 .. rows-1 of a matrix with `columns` columns, built in pieces on
// up to `threads` threads: fill(builder, i) adds the entries of row i. Each
// row is built alone, so the matrix is the same for any thread count.
template <class Fill>
RowMatrix buildRows(int rows, int columns, int threads, Fill&& fill)
{
    const auto count = static_cast<std::size_t>(std::max(rows, 0));
    const std::size_t pieceCount = (count + rowsPerPiece - 1) / rowsPerPiece;
    std::vector<RowMatrix> pieces(pieceCount);
    // Each worker builds its pieces in a scratch matrix that keeps its room,
    // then copies them out at their size: no piece grows by reallocation.
    struct Worker {
        RowBuilder builder;
        RowMatrix scratch;
    };
    std::vector<std::unique_ptr<Worker>> workers(parallelWorkers(pieceCount, 1, threads));
    parallelFor(pieceCount, 1, threads, [&](std::size_t worker, std::size_t first, std::size_t last) {
        if (!workers[worker]) {
            workers[worker] = std::make_unique<Worker>(Worker{RowBuilder(columns), RowMatrix{}});
        }
        Worker& own = *workers[worker];
        for (std::size_t piece = first; piece < last; ++piece) {
            own.scratch.rows = 0;
            own.scratch.outer.assign(1, 0);
            own.scratch.inner.clear();
            own.scratch.values.clear();
            const std::size_t end = std::min(count, (piece + 1) * rowsPerPiece);
            for (std::size_t i = piece * rowsPerPiece; i < end; ++i) {
                fill(own.builder, static_cast<int>(i));
                own.builder.appendTo(own.scratch);
            }
            pieces[piece] = own.scratch;
        }
    });
    workers.clear();
    return joinedRows(pieces, columns, threads);
}

// The coarse matrix Pᵀ A P of a multigrid level, one coarse row at a time,
// on up to `threads` threads (the same matrix for any count).
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation, int threads = 1);
// The same, given the transpose of the interpolation.
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation, const RowMatrix& restriction, int threads);

} // namespace eqnet

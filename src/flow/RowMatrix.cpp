/*
 * Builds and reshapes compressed row matrices on several threads with a result that does not
 * depend on their count. RowBuilder gathers one row at a time into a piece, and joinedRows then
 * lays the pieces end to end. The transpose is a counting sort by column, with an extra sort of
 * each row when threads have placed the entries in mixed order. galerkinProduct ties these
 * together: it walks the transposed interpolation and feeds a row builder for each coarse row.
 */
#include "flow/RowMatrix.h"

#include <algorithm>
#include <atomic>

#include "base/LargeArrays.h"

namespace eqnet {

namespace {

// Sorts the entries of each row by column (a row holds each column once).
void sortRowsByColumn(RowMatrix& matrix, int threads)
{
    parallelFor(static_cast<std::size_t>(matrix.rows), rowsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t row = begin; row < end; ++row) {
                        const int first = matrix.outer[row];
                        // Insertion sort in place, moving column and value together so that they
                        // stay paired. Its cost grows with the square of a row's length when the
                        // entries arrive badly out of order.
                        for (int k = first + 1; k < matrix.outer[row + 1]; ++k) {
                            const int column = matrix.inner[static_cast<std::size_t>(k)];
                            const double value = matrix.values[static_cast<std::size_t>(k)];
                            int j = k;
                            for (; j > first && matrix.inner[static_cast<std::size_t>(j) - 1] > column; --j) {
                                matrix.inner[static_cast<std::size_t>(j)]
                                    = matrix.inner[static_cast<std::size_t>(j) - 1];
                                matrix.values[static_cast<std::size_t>(j)]
                                    = matrix.values[static_cast<std::size_t>(j) - 1];
                            }
                            matrix.inner[static_cast<std::size_t>(j)] = column;
                            matrix.values[static_cast<std::size_t>(j)] = value;
                        }
                    }
                });
}

} // namespace

// Sorts positions rather than the entries themselves. Adding (7, 1.0), (2, 0.5), (7, 2.0) leaves
// used {7, 2} and sums {3.0, 0.5}; the order becomes {1, 0}, so the row is written as 2: 0.5, 7:
// 3.0.
void RowBuilder::appendTo(RowMatrix& matrix)
{
    order.resize(used.size());
    for (std::size_t k = 0; k < used.size(); ++k) {
        order[k] = static_cast<int>(k);
    }
    std::sort(order.begin(), order.end(),
              [&](int x, int y) { return used[static_cast<std::size_t>(x)] < used[static_cast<std::size_t>(y)]; });
    for (const int k : order) {
        matrix.inner.push_back(used[static_cast<std::size_t>(k)]);
        matrix.values.push_back(sums[static_cast<std::size_t>(k)]);
        // Only the slots this row touched are reset, so the cost follows its entries and not the
        // matrix's width. A slot left set would make add() use a stale position in the next row.
        slotOf[static_cast<std::size_t>(used[static_cast<std::size_t>(k)])] = -1;
    }
    // An empty row repeats the previous offset. The matrix must come in with its leading 0 in
    // outer.
    matrix.outer.push_back(static_cast<int>(matrix.inner.size()));
    ++matrix.rows;
    used.clear();
    sums.clear();
}

// The transpose: the entries of each column counted and placed (on
// threads in any order, then each row of the transpose sorted by its
// column, the matrix's row, which gives the result of one thread).
RowMatrix transposed(const RowMatrix& matrix, int threads)
{
    RowMatrix result;
    result.rows = matrix.columns;
    result.columns = matrix.rows;
    result.outer.assign(static_cast<std::size_t>(matrix.columns) + 1, 0);
    const auto rows = static_cast<std::size_t>(matrix.rows);
    const bool shared = parallelWorkers(rows, rowsPerPiece, threads) > 1;
    parallelFor(rows, rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (auto k = matrix.outer[begin]; k < matrix.outer[end]; ++k) {
            // Column c is counted at c + 1, so that the running sum below turns counts into row
            // starts: counts 2, 0, 1 are held as {0, 2, 0, 1} and become {0, 2, 2, 3}.
            countUp(result.outer[static_cast<std::size_t>(matrix.inner[static_cast<std::size_t>(k)]) + 1], shared);
        }
    });
    for (std::size_t c = 0; c < static_cast<std::size_t>(matrix.columns); ++c) {
        result.outer[c + 1] += result.outer[c];
    }
    reserveLarge(result.inner, matrix.inner.size());
    reserveLarge(result.values, matrix.values.size());
    result.inner.resize(matrix.inner.size());
    result.values.resize(matrix.values.size());
    // The next free place of each column. It is a copy because placing moves it on, while outer
    // must keep the starts.
    std::vector<int> next(result.outer.begin(), result.outer.end() - 1);
    parallelFor(rows, rowsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (int k = matrix.outer[i]; k < matrix.outer[i + 1]; ++k) {
                const auto column = static_cast<std::size_t>(matrix.inner[static_cast<std::size_t>(k)]);
                // The count before the increment is the entry's own place, so two threads never
                // write the same one.
                const auto at = static_cast<std::size_t>(countUp(next[column], shared));
                result.inner[at] = static_cast<int>(i);
                result.values[at] = matrix.values[static_cast<std::size_t>(k)];
            }
        }
    });
    // A single worker meets the rows in ascending order, so its columns already ascend.
    if (shared) {
        sortRowsByColumn(result, threads);
    }
    return result;
}

RowMatrix joinedRows(std::vector<RowMatrix>& pieces, int columns, int threads)
{
    RowMatrix joined;
    joined.columns = columns;
    // Running totals tell each piece where its rows and entries go: pieces of 4096, 4096 and 10
    // rows start at 0, 4096 and 8192.
    std::vector<std::size_t> rowStart(pieces.size() + 1, 0);
    std::vector<std::size_t> entryStart(pieces.size() + 1, 0);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        rowStart[k + 1] = rowStart[k] + static_cast<std::size_t>(pieces[k].rows);
        entryStart[k + 1] = entryStart[k] + pieces[k].inner.size();
    }
    joined.rows = static_cast<int>(rowStart.back());
    reserveLarge(joined.outer, rowStart.back() + 1);
    reserveLarge(joined.inner, entryStart.back());
    reserveLarge(joined.values, entryStart.back());
    // The zeros below would fault the fresh pages in on this thread alone.
    populateOnThreads(joined.inner.data(), joined.inner.capacity() * sizeof(int), threads);
    populateOnThreads(joined.values.data(), joined.values.capacity() * sizeof(double), threads);
    joined.outer.resize(rowStart.back() + 1);
    // Pieces write only the starts of their own rows, so the closing offset is set here. Without
    // any pieces it is the single 0 of an empty matrix.
    joined.outer.back() = static_cast<int>(entryStart.back());
    joined.inner.resize(entryStart.back());
    joined.values.resize(entryStart.back());
    parallelFor(pieces.size(), 1, threads, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            RowMatrix& piece = pieces[k];
            const auto offset = static_cast<int>(entryStart[k]);
            for (std::size_t i = 0; i < static_cast<std::size_t>(piece.rows); ++i) {
                // With 10 entries before it, a piece with outer {0, 2, 5} writes 10 and 12; the 15
                // comes from the next row's start or the closing offset.
                joined.outer[rowStart[k] + i] = piece.outer[i] + offset;
            }
            const auto at = static_cast<std::ptrdiff_t>(entryStart[k]);
            std::copy(piece.inner.begin(), piece.inner.end(), joined.inner.begin() + at);
            std::copy(piece.values.begin(), piece.values.end(), joined.values.begin() + at);
            // Gives up the piece's arrays as soon as they are copied, rather than holding all of
            // them until the join ends.
            piece = RowMatrix{};
        }
    });
    return joined;
}

// The coarse matrix Pᵀ A P, one coarse row at a time: row c sums
// (Pᵀ)_ci a_ij P_jd over the fine rows i of aggregate c's column of P.
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation, int threads)
{
    return galerkinProduct(a, interpolation, transposed(interpolation, threads), threads);
}

// The restriction must be the transpose of this same interpolation; nothing here checks it. Its
// ascending rows also fix the order in which terms are added, and so the rounding of the sums.
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation, const RowMatrix& restriction, int threads)
{
    return buildRows(restriction.rows, interpolation.columns, threads, [&](RowBuilder& row, int c) {
        const auto coarse = static_cast<std::size_t>(c);
        for (int k = restriction.outer[coarse]; k < restriction.outer[coarse + 1]; ++k) {
            const int i = restriction.inner[static_cast<std::size_t>(k)];
            const double r = restriction.values[static_cast<std::size_t>(k)];
            for (int m = a.outer[i]; m < a.outer[i + 1]; ++m) {
                const auto j = static_cast<std::size_t>(a.inner[m]);
                const double ra = r * a.values[m];
                for (int q = interpolation.outer[j]; q < interpolation.outer[j + 1]; ++q) {
                    // Different paths through i and j can reach the same coarse column, and the
                    // builder sums them. With r = 0.5, a_ij = 4 and an interpolation value of 0.5,
                    // this path adds 1.
                    row.add(interpolation.inner[static_cast<std::size_t>(q)],
                            ra * interpolation.values[static_cast<std::size_t>(q)]);
                }
            }
        }
    });
}

} // namespace eqnet

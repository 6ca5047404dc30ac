#include "flow/RowMatrix.h"

#include <algorithm>

namespace eqnet {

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
        slotOf[static_cast<std::size_t>(used[static_cast<std::size_t>(k)])] = -1;
    }
    matrix.outer.push_back(static_cast<int>(matrix.inner.size()));
    ++matrix.rows;
    used.clear();
    sums.clear();
}

// The transpose, by counting the entries of each column.
RowMatrix transposed(const RowMatrix& matrix)
{
    RowMatrix result;
    result.rows = matrix.columns;
    result.columns = matrix.rows;
    result.outer.assign(static_cast<std::size_t>(matrix.columns) + 1, 0);
    for (const int column : matrix.inner) {
        ++result.outer[static_cast<std::size_t>(column) + 1];
    }
    for (std::size_t c = 0; c < static_cast<std::size_t>(matrix.columns); ++c) {
        result.outer[c + 1] += result.outer[c];
    }
    result.inner.resize(matrix.inner.size());
    result.values.resize(matrix.values.size());
    std::vector<int> next(result.outer.begin(), result.outer.end() - 1);
    for (int i = 0; i < matrix.rows; ++i) {
        for (int k = matrix.outer[static_cast<std::size_t>(i)]; k < matrix.outer[static_cast<std::size_t>(i) + 1];
             ++k) {
            const int at = next[static_cast<std::size_t>(matrix.inner[static_cast<std::size_t>(k)])]++;
            result.inner[static_cast<std::size_t>(at)] = i;
            result.values[static_cast<std::size_t>(at)] = matrix.values[static_cast<std::size_t>(k)];
        }
    }
    return result;
}

// The coarse matrix Pᵀ A P, one coarse row at a time: row c sums
// (Pᵀ)_ci a_ij P_jd over the fine rows i of aggregate c's column of P.
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation)
{
    const RowMatrix restriction = transposed(interpolation);
    RowMatrix coarse;
    coarse.columns = interpolation.columns;
    coarse.inner.reserve(restriction.inner.size() * 4);
    coarse.values.reserve(restriction.inner.size() * 4);
    RowBuilder row(interpolation.columns);
    for (int c = 0; c < restriction.rows; ++c) {
        for (int k = restriction.outer[static_cast<std::size_t>(c)];
             k < restriction.outer[static_cast<std::size_t>(c) + 1]; ++k) {
            const int i = restriction.inner[static_cast<std::size_t>(k)];
            const double r = restriction.values[static_cast<std::size_t>(k)];
            for (int m = a.outer[i]; m < a.outer[i + 1]; ++m) {
                const int j = a.inner[m];
                const double ra = r * a.values[m];
                for (int q = interpolation.outer[static_cast<std::size_t>(j)];
                     q < interpolation.outer[static_cast<std::size_t>(j) + 1]; ++q) {
                    row.add(interpolation.inner[static_cast<std::size_t>(q)],
                            ra * interpolation.values[static_cast<std::size_t>(q)]);
                }
            }
        }
        row.appendTo(coarse);
    }
    coarse.inner.shrink_to_fit();
    coarse.values.shrink_to_fit();
    return coarse;
}

} // namespace eqnet

#pragma once

#include <vector>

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

// The transpose, by counting the entries of each column.
RowMatrix transposed(const RowMatrix& matrix);

// The coarse matrix Pᵀ A P of a multigrid level, one coarse row at a time.
RowMatrix galerkinProduct(const RowView& a, const RowMatrix& interpolation);

} // namespace eqnet

/*
 * Checks sparse row matrix operations against dense or single-threaded results. Random matrices
 * from a fixed seed are built row by row, put through transposed or galerkinProduct, and expanded
 * by denseOf so that Eigen can work out the same result independently. denseOf also tests the row
 * layout as it goes, so a matrix it expands is checked for column order too.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "flow/RowMatrix.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

Eigen::MatrixXd denseOf(const RowMatrix& matrix)
{
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(matrix.rows, matrix.columns);
    for (int i = 0; i < matrix.rows; ++i) {
        for (int k = matrix.outer[static_cast<std::size_t>(i)]; k < matrix.outer[static_cast<std::size_t>(i) + 1];
             ++k) {
            // The strict comparison also rules out a column stored twice, which the assignment
            // below would overwrite instead of adding up.
            EXPECT_TRUE(k == matrix.outer[static_cast<std::size_t>(i)]
                        || matrix.inner[static_cast<std::size_t>(k - 1)] < matrix.inner[static_cast<std::size_t>(k)])
                << "columns ascend in row " << i;
            dense(i, matrix.inner[static_cast<std::size_t>(k)]) = matrix.values[static_cast<std::size_t>(k)];
        }
    }
    return dense;
}

// A random sparse matrix, its entries added in random order, repeated
// columns included.
RowMatrix randomMatrix(MersenneTwister& random, int rows, int columns, int perRow)
{
    RowMatrix matrix;
    matrix.columns = columns;
    RowBuilder row(columns);
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < perRow; ++k) {
            // Two draws among 9 columns hit the same one in about one row of nine, so repeated
            // columns do occur.
            row.add(static_cast<int>(random.nextUnit(columns)), random.nextUnit(2.0) - 1.0);
        }
        row.appendTo(matrix);
    }
    return matrix;
}

TEST(RowMatrix, GalerkinProductAndTransposeMatchDenseProducts)
{
    MersenneTwister random;
    random.seedWithWord(2u);
    for (int trial = 0; trial < 10; ++trial) {
        const RowMatrix a = randomMatrix(random, 40, 40, 5);
        const RowMatrix p = randomMatrix(random, 40, 9, 2);
        const Eigen::MatrixXd denseA = denseOf(a);
        const Eigen::MatrixXd denseP = denseOf(p);
        EXPECT_LT((denseOf(transposed(p)) - denseP.transpose()).norm(), 1e-15);
        const Eigen::MatrixXd expected = denseP.transpose() * denseA * denseP;
        const RowMatrix coarse = galerkinProduct(viewOf(a), p);
        EXPECT_EQ(coarse.rows, 9);
        // The two products add in different orders and round differently, so the bound is relative
        // to the size of the result.
        EXPECT_LT((denseOf(coarse) - expected).norm(), 1e-12 * expected.norm());
    }
}

// On threads, the transpose of a matrix of many row pieces must be the one
// of one thread, entry for entry, its rows in ascending order.
TEST(RowMatrix, TransposeOnThreadsIsTheOneOfOneThread)
{
    MersenneTwister random;
    random.seedWithWord(5u);
    const RowMatrix p = randomMatrix(random, 50000, 700, 3);
    const RowMatrix alone = transposed(p, 1);
    const RowMatrix onThreads = transposed(p, 4);
    EXPECT_EQ(onThreads.rows, 700);
    EXPECT_EQ(onThreads.columns, 50000);
    EXPECT_EQ(alone.outer, onThreads.outer);
    EXPECT_EQ(alone.inner, onThreads.inner);
    EXPECT_EQ(alone.values, onThreads.values);
    for (int c = 0; c < alone.rows; ++c) {
        // Starting one past the row's first entry keeps k - 1 inside the row. Equality alone would
        // accept two transposes that share the same wrong order.
        for (int k = alone.outer[static_cast<std::size_t>(c)] + 1; k < alone.outer[static_cast<std::size_t>(c) + 1];
             ++k) {
            ASSERT_LT(alone.inner[static_cast<std::size_t>(k) - 1], alone.inner[static_cast<std::size_t>(k)]);
        }
    }
}

} // namespace
} // namespace eqnet

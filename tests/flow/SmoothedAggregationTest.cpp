#include <gtest/gtest.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "flow/ConjugateGradients.h"
#include "flow/SmoothedAggregation.h"
#include "flow/WorkerTeam.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using Matrix = SmoothedAggregationPreconditioner::Matrix;

// The cycle as a preconditioner must be symmetric (u·Mv = v·Mu) and
// positive (u·Mu > 0), tried on two smooth, unrelated vectors.
void expectSymmetricPositive(const SmoothedAggregationPreconditioner& preconditioner, Eigen::Index rows)
{
    Eigen::VectorXd u(rows);
    Eigen::VectorXd v(rows);
    for (Eigen::Index k = 0; k < rows; ++k) {
        u[k] = std::sin(0.37 * static_cast<double>(k));
        v[k] = std::cos(0.91 * static_cast<double>(k));
    }
    const Eigen::VectorXd mu = preconditioner.solve(u);
    const Eigen::VectorXd mv = preconditioner.solve(v);
    EXPECT_NEAR(u.dot(mv) / v.dot(mu), 1.0, 1e-9);
    EXPECT_GT(u.dot(mu), 0.0);
}

// The conductance matrix of an n × n × n lattice whose throats' conductances
// spread over eight orders of magnitude, held at 1 on the x = 0 face and at
// 0 beyond the last one, as a network's pressures are; a few diagonal
// neighbours as well, so rows differ in length.
Matrix heterogeneousLattice(int n, Eigen::VectorXd& rightSide)
{
    MersenneTwister random;
    random.seedWithWord(7u);
    auto id = [n](int i, int j, int k) { return i + n * (j + n * k); };
    std::vector<Eigen::Triplet<double, int>> entries;
    rightSide = Eigen::VectorXd::Zero(n * n * n);
    auto join = [&](int a, int b) {
        const double g = std::pow(10.0, -random.nextUnit(8.0));
        entries.emplace_back(a, a, g);
        entries.emplace_back(b, b, g);
        entries.emplace_back(a, b, -g);
        entries.emplace_back(b, a, -g);
    };
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const int here = id(i, j, k);
                if (i == 0 || i == n - 1) {
                    const double g = std::pow(10.0, -random.nextUnit(8.0));
                    entries.emplace_back(here, here, g);
                    rightSide[here] += i == 0 ? g : 0.0;
                }
                if (i + 1 < n) {
                    join(here, id(i + 1, j, k));
                }
                if (j + 1 < n) {
                    join(here, id(i, j + 1, k));
                }
                if (k + 1 < n) {
                    join(here, id(i, j, k + 1));
                }
                if (i + 1 < n && j + 1 < n && (i + j + k) % 5 == 0) {
                    join(here, id(i + 1, j + 1, k));
                }
            }
        }
    }
    Matrix matrix(n * n * n, n * n * n);
    matrix.setFromTriplets(entries.begin(), entries.end());
    return matrix;
}

TEST(SmoothedAggregation, PreconditionedSolveMatchesTheDirectOneInFewIterations)
{
    Eigen::VectorXd rightSide;
    const Matrix matrix = heterogeneousLattice(16, rightSide);
    Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper, SmoothedAggregationPreconditioner> solver;
    solver.setTolerance(1e-12);
    solver.compute(matrix);
    ASSERT_GE(solver.preconditioner().levelSizes().size(), 2u);
    EXPECT_EQ(solver.preconditioner().levelSizes().front(), 16 * 16 * 16);
    const Eigen::VectorXd solution = solver.solve(rightSide);
    ASSERT_EQ(solver.info(), Eigen::Success);
    EXPECT_LT(solver.iterations(), 40);

    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> direct(matrix);
    const Eigen::VectorXd exact = direct.solve(rightSide);
    EXPECT_LT((solution - exact).norm() / exact.norm(), 1e-9);
}

// Dropping the small entries of the interpolation must leave fewer
// coarse entries than keeping them all, with the solve still reaching the
// direct solution in few iterations.
TEST(SmoothedAggregation, DroppedInterpolationEntriesKeepCoarseLevelsSparse)
{
    Eigen::VectorXd rightSide;
    const Matrix matrix = heterogeneousLattice(16, rightSide);
    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> direct(matrix);
    const Eigen::VectorXd exact = direct.solve(rightSide);
    MultigridParams keepAll;
    keepAll.finestInterpolationTruncation = 0.0;
    keepAll.interpolationTruncation = 0.0;
    std::vector<long long> coarseEntries;
    for (const MultigridParams& params : {keepAll, MultigridParams{}}) {
        Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper, SmoothedAggregationPreconditioner> solver;
        solver.preconditioner().setParams(params);
        solver.setTolerance(1e-12);
        solver.compute(matrix);
        const std::vector<long long> entries = solver.preconditioner().levelEntries();
        ASSERT_GE(entries.size(), 2u);
        coarseEntries.push_back(std::accumulate(entries.begin() + 1, entries.end(), 0LL));
        const Eigen::VectorXd solution = solver.solve(rightSide);
        ASSERT_EQ(solver.info(), Eigen::Success);
        EXPECT_LT(solver.iterations(), 40);
        EXPECT_LT((solution - exact).norm() / exact.norm(), 1e-9);
    }
    EXPECT_LT(coarseEntries[1], coarseEntries[0] * 9 / 10) << coarseEntries[0] << " " << coarseEntries[1];
}

// Conjugate gradients need a symmetric preconditioner: uᵀ M v = vᵀ M u.
TEST(SmoothedAggregation, OneCycleIsSymmetric)
{
    Eigen::VectorXd rightSide;
    const Matrix matrix = heterogeneousLattice(12, rightSide);
    SmoothedAggregationPreconditioner preconditioner;
    preconditioner.compute(matrix);
    ASSERT_GE(preconditioner.levelSizes().size(), 2u);
    MersenneTwister random;
    random.seedWithWord(3u);
    for (int trial = 0; trial < 5; ++trial) {
        Eigen::VectorXd u(matrix.rows());
        Eigen::VectorXd v(matrix.rows());
        for (Eigen::Index k = 0; k < u.size(); ++k) {
            u[k] = random.nextUnit(2.0) - 1.0;
            v[k] = random.nextUnit(2.0) - 1.0;
        }
        const Eigen::VectorXd mu = preconditioner.solve(u);
        const Eigen::VectorXd mv = preconditioner.solve(v);
        EXPECT_NEAR(u.dot(mv) / v.dot(mu), 1.0, 1e-9);
        EXPECT_GT(u.dot(mu), 0.0);
    }
}

// When coarsening stalls, or the coarsest level is too large to factor, that
// level is smoothed by symmetric Gauss-Seidel sweeps in place of a direct
// solve; the cycle must stay a symmetric positive preconditioner that leads
// conjugate gradients to the direct solution. Only the stall-forcing choices
// change: the sweeps keep their default count.
TEST(SmoothedAggregation, StalledCoarseningIsSmoothedAndStillConverges)
{
    struct Case {
        const char* what;
        MultigridParams params;
        std::size_t levels;
    };
    MultigridParams noShrinkAccepted;
    noShrinkAccepted.slowestCoarsening = 0.0; // every coarsening counts as stalled
    MultigridParams smallDirect;
    smallDirect.largestDirectSize = 10; // the coarsest level (up to 400) is too large to factor
    for (const Case& c : {Case{"stalled at the finest level", noShrinkAccepted, 1},
                          Case{"coarsest level too large to factor", smallDirect, 0}}) {
        SCOPED_TRACE(c.what);
        Eigen::VectorXd rightSide;
        const Matrix matrix = heterogeneousLattice(16, rightSide);
        Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper, SmoothedAggregationPreconditioner> solver;
        solver.preconditioner().setParams(c.params);
        solver.setTolerance(1e-12);
        solver.compute(matrix);
        const SmoothedAggregationPreconditioner& preconditioner = solver.preconditioner();
        EXPECT_FALSE(preconditioner.coarsestSolvedDirectly());
        if (c.levels != 0) {
            EXPECT_EQ(preconditioner.levelSizes().size(), c.levels);
        } else {
            EXPECT_GE(preconditioner.levelSizes().size(), 2u);
        }
        EXPECT_GT(preconditioner.levelSizes().back(), c.params.largestDirectSize);

        expectSymmetricPositive(preconditioner, matrix.rows());

        const Eigen::VectorXd solution = solver.solve(rightSide);
        ASSERT_EQ(solver.info(), Eigen::Success);
        const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> direct(matrix);
        const Eigen::VectorXd exact = direct.solve(rightSide);
        EXPECT_LT((solution - exact).norm() / exact.norm(), 1e-9);
    }
}

// The smoother in blocks smaller than the matrix, or one block (on one
// thread the residual is then scattered as it is made), on threads: the
// cycle must stay symmetric and positive, the conjugate gradients must
// reach the direct solution in few iterations, and every bit of the
// solution must be the same on one thread as on several, the coarsest
// level smoothed or solved directly.
TEST(SmoothedAggregation, BlockSmootherOnThreadsGivesTheSameSolutionAsOnOne)
{
    Eigen::VectorXd rightSide;
    const Matrix matrix = heterogeneousLattice(16, rightSide);
    const RowView view{static_cast<int>(matrix.rows()), matrix.outerIndexPtr(), matrix.innerIndexPtr(),
                       matrix.valuePtr()};
    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> direct(matrix);
    const Eigen::VectorXd exact = direct.solve(rightSide);
    for (const auto& [largestDirect, rowsPerBlock] :
         {std::pair{2000, 300}, {10, 300}, {2000, INT_MAX}, {10, INT_MAX}}) {
        SCOPED_TRACE(largestDirect);
        SCOPED_TRACE(rowsPerBlock);
        MultigridParams params;
        params.rowsPerSmootherBlock = rowsPerBlock;
        params.largestDirectSize = largestDirect;
        std::vector<Eigen::VectorXd> solutions;
        for (const int threads : {1, 4}) {
            WorkerTeam team(threads);
            SmoothedAggregationPreconditioner preconditioner(params);
            preconditioner.setThreads(threads);
            preconditioner.setTeam(&team);
            preconditioner.compute(matrix);
            ASSERT_GE(preconditioner.levelSizes().size(), 2u);
            EXPECT_EQ(preconditioner.coarsestSolvedDirectly(), largestDirect == 2000);
            expectSymmetricPositive(preconditioner, matrix.rows());

            Eigen::VectorXd solution = Eigen::VectorXd::Zero(matrix.rows());
            const ConjugateGradientOutcome outcome
                = conjugateGradients(view, preconditioner, rightSide.data(), solution.data(), 1e-12, 200, team);
            ASSERT_TRUE(outcome.converged);
            EXPECT_LT(outcome.iterations, 60);
            EXPECT_LT((solution - exact).norm() / exact.norm(), 1e-9);
            solutions.push_back(solution);
        }
        EXPECT_TRUE(solutions[0] == solutions[1]);
    }
}

// On a level large enough to find its aggregates in rounds on threads, the
// rounds must give what one pass in order gives (the path of one thread):
// the same hierarchy and the same cycle, to the bit. The lattice's unknowns
// are shuffled, as a network's pores are, so that founders wait on
// blockers of every index.
TEST(SmoothedAggregation, AggregatesFoundInRoundsOnThreadsAreThoseOfOnePass)
{
    Eigen::VectorXd rightSide;
    const Matrix lattice = heterogeneousLattice(48, rightSide);
    std::vector<int> shuffled(static_cast<std::size_t>(lattice.rows()));
    for (std::size_t k = 0; k < shuffled.size(); ++k) {
        shuffled[k] = static_cast<int>(k);
    }
    MersenneTwister random;
    random.seedWithWord(11u);
    for (std::size_t k = shuffled.size() - 1; k > 0; --k) {
        std::swap(shuffled[k], shuffled[static_cast<std::size_t>(random.nextUnit(static_cast<double>(k + 1)))]);
    }
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> permutation(lattice.rows());
    std::copy(shuffled.begin(), shuffled.end(), permutation.indices().data());
    const Matrix matrix = permutation * lattice * permutation.transpose();
    Eigen::VectorXd b(matrix.rows());
    for (Eigen::Index k = 0; k < b.size(); ++k) {
        b[k] = std::sin(0.37 * static_cast<double>(k));
    }
    std::vector<std::vector<int>> sizes;
    std::vector<std::vector<long long>> entries;
    std::vector<Eigen::VectorXd> cycled;
    for (const int threads : {1, 4}) {
        WorkerTeam team(threads);
        SmoothedAggregationPreconditioner preconditioner;
        preconditioner.setThreads(threads);
        preconditioner.setTeam(&team);
        preconditioner.compute(matrix);
        sizes.push_back(preconditioner.levelSizes());
        entries.push_back(preconditioner.levelEntries());
        Eigen::VectorXd x(matrix.rows());
        preconditioner.applyCycle(b.data(), x.data());
        cycled.push_back(x);
    }
    ASSERT_GE(sizes[0].size(), 3u);
    EXPECT_LT(sizes[0][1], sizes[0][0] / 2);
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(entries[0], entries[1]);
    EXPECT_TRUE(cycled[0] == cycled[1]);
}

// Every item of every round is taken exactly once, whichever thread is
// free, also in a round that starts before the helpers do.
TEST(WorkerTeam, RunsEveryItemOnceInEveryRound)
{
    for (const std::size_t count : {std::size_t{100003}, std::size_t{1000}, std::size_t{5}, std::size_t{0}}) {
        WorkerTeam team(4);
        std::vector<int> taken(count, 0);
        for (int round = 0; round < 50; ++round) {
            team.run(count, 7, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    ++taken[i];
                }
            });
        }
        EXPECT_EQ(std::count(taken.begin(), taken.end(), 50), static_cast<std::ptrdiff_t>(count)) << count;
    }
}

} // namespace
} // namespace eqnet

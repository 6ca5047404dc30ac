#include "flow/SmoothedAggregation.h"

#include "flow/RowMatrix.h"
#include "flow/WorkerTeam.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace eqnet {

namespace {

constexpr int noAggregate = -1;

// Runs rows(begin, end) over the rows of `a` in fixed pieces, on up to
// `threads` threads; each row's result must depend on that row alone.
template <class Rows>
void forRowPieces(const RowView& a, int threads, Rows&& rows)
{
    parallelFor(
        static_cast<std::size_t>(a.rows), rowsPerPiece, threads,
        [&](std::size_t, std::size_t begin, std::size_t end) { rows(static_cast<int>(begin), static_cast<int>(end)); });
}

std::vector<double> diagonalOf(const RowView& a, int threads)
{
    std::vector<double> diagonal(static_cast<std::size_t>(a.rows), 0.0);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                if (a.inner[k] == i) {
                    diagonal[static_cast<std::size_t>(i)] += a.values[k];
                }
            }
        }
    });
    return diagonal;
}

// Per matrix entry: 1 if it joins its row strongly to its column,
// |a_ij| ≥ θ √(a_ii a_jj). The strongest entry of a row also counts as
// strong for that row (2), so that a pore hanging from a much better
// connected one follows it instead of being left to the smoother.
// Marks the strong entries of row i.
void markStrong(const RowView& a, const std::vector<double>& diagonal, double threshold, int i,
                std::vector<char>& strong)
{
    int strongest = -1;
    double largest = 0.0;
    for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
        const int j = a.inner[k];
        if (j == i) {
            continue;
        }
        const double size = std::abs(a.values[k]);
        if (size >= threshold
                * std::sqrt(std::abs(diagonal[static_cast<std::size_t>(i)] * diagonal[static_cast<std::size_t>(j)]))) {
            strong[static_cast<std::size_t>(k)] = 1;
        }
        if (size > largest) {
            largest = size;
            strongest = k;
        }
    }
    if (strongest >= 0 && strong[static_cast<std::size_t>(strongest)] == 0) {
        strong[static_cast<std::size_t>(strongest)] = 2;
    }
}

std::vector<char> strengthOf(const RowView& a, const std::vector<double>& diagonal, double threshold, int threads)
{
    std::vector<char> strong(static_cast<std::size_t>(a.outer[a.rows]), 0);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            markStrong(a, diagonal, threshold, i, strong);
        }
    });
    return strong;
}

// Aggregation step 1: each unknown whose strong neighbours are all free
// founds an aggregate with them. Returns the count of aggregates.
int foundAggregates(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf)
{
    std::vector<char> hasStrong(static_cast<std::size_t>(a.rows), 0);
    int count = 0;
    for (int i = 0; i < a.rows; ++i) {
        bool free = aggregateOf[static_cast<std::size_t>(i)] == noAggregate;
        for (int k = a.outer[i]; free && k < a.outer[i + 1]; ++k) {
            if (strong[static_cast<std::size_t>(k)] == 1) {
                hasStrong[static_cast<std::size_t>(i)] = 1;
                free = aggregateOf[static_cast<std::size_t>(a.inner[k])] == noAggregate;
            }
        }
        if (!free || hasStrong[static_cast<std::size_t>(i)] == 0) {
            continue;
        }
        aggregateOf[static_cast<std::size_t>(i)] = count;
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            if (strong[static_cast<std::size_t>(k)] == 1) {
                aggregateOf[static_cast<std::size_t>(a.inner[k])] = count;
            }
        }
        ++count;
    }
    return count;
}

// Aggregation step 2: the others join the aggregate of step 1 they are
// most strongly joined to (their strongest entry counts).
void joinStrongestAggregate(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf)
{
    const std::vector<int> firstPass = aggregateOf;
    for (int i = 0; i < a.rows; ++i) {
        if (firstPass[static_cast<std::size_t>(i)] != noAggregate) {
            continue;
        }
        double strongest = 0.0;
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            const int joined = firstPass[static_cast<std::size_t>(a.inner[k])];
            if (joined != noAggregate && strong[static_cast<std::size_t>(k)] != 0
                && std::abs(a.values[k]) > strongest) {
                strongest = std::abs(a.values[k]);
                aggregateOf[static_cast<std::size_t>(i)] = joined;
            }
        }
    }
}

// Aggregation step 3: whatever is left with strong connections makes
// aggregates of its own, numbered from count on. Returns the new count.
int aggregateTheRest(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf, int count)
{
    for (int i = 0; i < a.rows; ++i) {
        if (aggregateOf[static_cast<std::size_t>(i)] != noAggregate) {
            continue;
        }
        bool joined = false;
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            if (strong[static_cast<std::size_t>(k)] != 0) {
                joined = true;
                if (aggregateOf[static_cast<std::size_t>(a.inner[k])] == noAggregate) {
                    aggregateOf[static_cast<std::size_t>(a.inner[k])] = count;
                }
            }
        }
        if (joined) {
            aggregateOf[static_cast<std::size_t>(i)] = count++;
        }
    }
    return count;
}

// The aggregate of each unknown, or noAggregate for one without any
// connection (the smoother alone takes care of it). Returns their count.
int aggregate(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf)
{
    aggregateOf.assign(static_cast<std::size_t>(a.rows), noAggregate);
    const int founded = foundAggregates(a, strong, aggregateOf);
    joinStrongestAggregate(a, strong, aggregateOf);
    return aggregateTheRest(a, strong, aggregateOf, founded);
}

// P = (I − ω D_F⁻¹ A_F) P₀: the piecewise-constant interpolation P₀ of the
// aggregates smoothed by one damped Jacobi step of the filtered matrix A_F
// (strong connections only, the weak ones added to the diagonal), with
// ω = 4 / (3 ρ) and ρ bounded by the largest row sum of |D_F⁻¹ A_F|.
RowMatrix smoothedInterpolation(const RowView& a, const std::vector<double>& diagonal, const std::vector<char>& strong,
                                const std::vector<int>& aggregateOf, int aggregates, int threads)
{
    const auto n = static_cast<std::size_t>(a.rows);
    std::vector<double> filteredDiagonal(n);
    std::vector<double> pieceBound((n + rowsPerPiece - 1) / rowsPerPiece, 0.0);
    forRowPieces(a, threads, [&](int begin, int end) {
        double bound = 0.0;
        for (int i = begin; i < end; ++i) {
            double lumped = diagonal[static_cast<std::size_t>(i)];
            double strongSum = 0.0;
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                if (a.inner[k] == i) {
                    continue;
                }
                if (strong[static_cast<std::size_t>(k)] != 0) {
                    strongSum += std::abs(a.values[k]);
                } else {
                    lumped += a.values[k];
                }
            }
            if (!(lumped > 0.0)) {
                lumped = diagonal[static_cast<std::size_t>(i)];
            }
            filteredDiagonal[static_cast<std::size_t>(i)] = lumped;
            if (lumped > 0.0) {
                bound = std::max(bound, 1.0 + strongSum / lumped);
            }
        }
        pieceBound[static_cast<std::size_t>(begin / rowsPerPiece)] = bound;
    });
    // The largest of the pieces' bounds: the same whichever way they are cut.
    double spectralBound = 0.0;
    for (const double bound : pieceBound) {
        spectralBound = std::max(spectralBound, bound);
    }
    const double omega = spectralBound > 0.0 ? 4.0 / (3.0 * spectralBound) : 0.0;

    return buildRows(a.rows, aggregates, threads, [&](RowBuilder& row, int i) {
        const int own = aggregateOf[static_cast<std::size_t>(i)];
        if (own != noAggregate) {
            row.add(own, 1.0 - omega);
        }
        const double scale = omega / filteredDiagonal[static_cast<std::size_t>(i)];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            const int joined = aggregateOf[static_cast<std::size_t>(a.inner[k])];
            if (joined != noAggregate && strong[static_cast<std::size_t>(k)] != 0) {
                row.add(joined, -scale * a.values[k]);
            }
        }
    });
}

} // namespace

struct MultigridLevel {
    RowView matrix; // level 0: the caller's matrix; later: `owned`
    RowMatrix owned;
    std::vector<double> inverseDiagonal;
    RowMatrix interpolation; // to the next level; empty on the coarsest
    RowMatrix restriction; // its transpose, for cycles on several threads (else empty)
    Eigen::LDLT<Eigen::MatrixXd> direct; // the coarsest level only
    bool directlySolved = false;
    mutable Eigen::VectorXd solution;
    mutable Eigen::VectorXd rightSide;
    mutable Eigen::VectorXd residual;
};

namespace {

// The inverse of each row's diagonal plus the sizes of its entries in the
// other smoother blocks (what those blocks' old values leave out), and the
// vectors of the level's cycle (none for the right side and solution of the
// finest level, which are the caller's).
void finishLevel(MultigridLevel& level, bool finest, int rowsPerBlock, int threads)
{
    const RowView& a = level.matrix;
    level.inverseDiagonal.assign(static_cast<std::size_t>(a.rows), 0.0);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int blockBegin = i / rowsPerBlock * rowsPerBlock;
            const int blockEnd = blockBegin + rowsPerBlock;
            double diagonal = 0.0;
            double outside = 0.0;
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                const int j = a.inner[k];
                if (j == i) {
                    diagonal += a.values[k];
                } else if (j < blockBegin || j >= blockEnd) {
                    outside += std::abs(a.values[k]);
                }
            }
            const double scaled = diagonal + outside;
            level.inverseDiagonal[static_cast<std::size_t>(i)] = scaled != 0.0 ? 1.0 / scaled : 0.0;
        }
    });
    if (!finest) {
        level.solution.resize(level.matrix.rows);
        level.rightSide.resize(level.matrix.rows);
    }
    level.residual.resize(level.matrix.rows);
}

void factorizeDirectly(MultigridLevel& level)
{
    const RowView& a = level.matrix;
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(a.rows, a.rows);
    for (int i = 0; i < a.rows; ++i) {
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            dense(i, a.inner[k]) += a.values[k];
        }
    }
    level.direct.compute(dense);
    level.directlySolved = true;
}

// One Gauss-Seidel sweep, forward or backward, within each block of
// `rowsPerBlock` rows; the columns of the other blocks take their values
// in `old` (FromZero: x starts at 0, and so do they). The blocks are fixed
// by the level's size alone and read nothing another block writes, so
// they run side by side with the same result for any thread count. Each
// row divides by its diagonal plus the sizes of its entries in other
// blocks (see finishLevel): without that, the blocks' old values undo
// each other's work on rows joined strongly across blocks, and the cycles
// stall. The backward sweep with the same blocks is the forward one's
// transpose, which keeps the cycle symmetric.
template <bool FromZero>
void blockSweep(const MultigridLevel& level, int rowsPerBlock, const double* b, double* x, const double* old,
                bool forward, WorkerTeam& team)
{
    const RowView& a = level.matrix;
    team.run(static_cast<std::size_t>(a.rows), static_cast<std::size_t>(rowsPerBlock),
             [&](std::size_t first, std::size_t last) {
                 const auto begin = static_cast<int>(first);
                 const auto size = static_cast<unsigned>(last - first);
                 if (FromZero) {
                     std::fill(x + first, x + last, 0.0);
                 }
                 for (unsigned step = 0; step < size; ++step) {
                     const int i = forward ? begin + static_cast<int>(step) : begin + static_cast<int>(size - 1 - step);
                     double r = b[i];
                     for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                         const int j = a.inner[k];
                         if (static_cast<unsigned>(j - begin) < size) {
                             r -= a.values[k] * x[j];
                         } else if (!FromZero) {
                             r -= a.values[k] * old[j];
                         }
                     }
                     x[i] += r * level.inverseDiagonal[static_cast<std::size_t>(i)];
                 }
             });
}

// Runs rows(i) for every row i of a level's vectors, in fixed pieces.
template <class Row>
void forEachRow(int rows, WorkerTeam& team, Row&& row)
{
    team.run(static_cast<std::size_t>(rows), rowsPerPiece, [&](std::size_t begin, std::size_t end) {
        for (auto i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
            row(i);
        }
    });
}

void residualOf(const MultigridLevel& level, const double* b, const double* x, double* r, WorkerTeam& team)
{
    const RowView& a = level.matrix;
    forEachRow(a.rows, team, [&](int i) {
        double sum = b[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum -= a.values[k] * x[a.inner[k]];
        }
        r[i] = sum;
    });
}

// The coarsest level when it is not solved directly: symmetric sweeps
// from 0.
void smoothCoarsest(const MultigridLevel& level, const MultigridParams& params, const double* b, double* x,
                    WorkerTeam& team)
{
    const int n = level.matrix.rows;
    double* old = level.residual.data();
    auto keepOld = [&] { forEachRow(n, team, [&](int i) { old[i] = x[i]; }); };
    for (int sweep = 0; sweep < params.coarseSweeps; ++sweep) {
        if (sweep > 0) {
            keepOld();
            blockSweep<false>(level, params.rowsPerSmootherBlock, b, x, old, true, team);
        } else {
            blockSweep<true>(level, params.rowsPerSmootherBlock, b, x, nullptr, true, team);
        }
        keepOld();
        blockSweep<false>(level, params.rowsPerSmootherBlock, b, x, old, false, team);
    }
    if (params.coarseSweeps <= 0) {
        std::fill(x, x + n, 0.0);
    }
}

// The residual restricted to the coarse level: each coarse entry sums its
// fine rows' shares in ascending row order, coarse row by coarse row
// through the restriction on the team, or without one (a hierarchy built
// for one thread) by scattering the fine rows in order. The sums are the
// same.
void restrictResidual(const MultigridLevel& level, const MultigridLevel& coarse, const double* r, double* coarseB,
                      WorkerTeam& team)
{
    if (level.restriction.rows == 0) {
        const RowView p = viewOf(level.interpolation);
        std::fill(coarseB, coarseB + coarse.matrix.rows, 0.0);
        for (int i = 0; i < p.rows; ++i) {
            for (int k = p.outer[i]; k < p.outer[i + 1]; ++k) {
                coarseB[p.inner[k]] += p.values[k] * r[i];
            }
        }
        return;
    }
    const RowView pt = viewOf(level.restriction);
    forEachRow(coarse.matrix.rows, team, [&](int c) {
        double sum = 0.0;
        for (int k = pt.outer[c]; k < pt.outer[c + 1]; ++k) {
            sum += pt.values[k] * r[pt.inner[k]];
        }
        coarseB[c] = sum;
    });
}

void cycle(const std::vector<std::unique_ptr<MultigridLevel>>& levels, const MultigridParams& params, std::size_t depth,
           const double* b, double* x, WorkerTeam& team)
{
    const MultigridLevel& level = *levels[depth];
    const int n = level.matrix.rows;
    if (depth + 1 == levels.size() && !level.directlySolved) {
        smoothCoarsest(level, params, b, x, team);
        return;
    }
    if (depth + 1 == levels.size()) {
        const Eigen::VectorXd solved = level.direct.solve(Eigen::Map<const Eigen::VectorXd>(b, n));
        std::copy(solved.data(), solved.data() + n, x);
        return;
    }
    blockSweep<true>(level, params.rowsPerSmootherBlock, b, x, nullptr, true, team);
    double* r = level.residual.data();
    residualOf(level, b, x, r, team);

    const MultigridLevel& coarse = *levels[depth + 1];
    double* coarseB = coarse.rightSide.data();
    double* coarseX = coarse.solution.data();
    restrictResidual(level, coarse, r, coarseB, team);
    cycle(levels, params, depth + 1, coarseB, coarseX, team);
    // The correction, keeping the corrected x for the other blocks' columns
    // of the backward sweep in r, no longer needed (unless the level is one
    // block).
    const RowView p = viewOf(level.interpolation);
    const bool keepOld = n > params.rowsPerSmootherBlock;
    forEachRow(n, team, [&](int i) {
        double correction = 0.0;
        for (int k = p.outer[i]; k < p.outer[i + 1]; ++k) {
            correction += p.values[k] * coarseX[p.inner[k]];
        }
        x[i] += correction;
        if (keepOld) {
            r[i] = x[i];
        }
    });
    blockSweep<false>(level, params.rowsPerSmootherBlock, b, x, r, false, team);
}

} // namespace

SmoothedAggregationPreconditioner::SmoothedAggregationPreconditioner() = default;
SmoothedAggregationPreconditioner::SmoothedAggregationPreconditioner(const MultigridParams& choices) : params(choices)
{
}
SmoothedAggregationPreconditioner::~SmoothedAggregationPreconditioner() = default;
SmoothedAggregationPreconditioner::SmoothedAggregationPreconditioner(
    SmoothedAggregationPreconditioner&&) noexcept = default;
SmoothedAggregationPreconditioner&
SmoothedAggregationPreconditioner::operator=(SmoothedAggregationPreconditioner&&) noexcept = default;

void SmoothedAggregationPreconditioner::build(int rows, const int* outer, const int* inner, const double* values)
{
    size = rows;
    levels.clear();
    auto finest = std::make_unique<MultigridLevel>();
    finest->matrix = {rows, outer, inner, values};
    levels.push_back(std::move(finest));
    for (double threshold = params.firstStrengthThreshold;; threshold *= params.strengthDecay) {
        MultigridLevel& level = *levels.back();
        finishLevel(level, levels.size() == 1, params.rowsPerSmootherBlock, threads);
        if (level.matrix.rows <= params.coarsestSize) {
            break;
        }
        const std::vector<double> diagonal = diagonalOf(level.matrix, threads);
        std::vector<int> aggregateOf;
        const std::vector<char> strong = strengthOf(level.matrix, diagonal, threshold, threads);
        const int aggregates = aggregate(level.matrix, strong, aggregateOf);
        if (aggregates == 0 || aggregates > params.slowestCoarsening * level.matrix.rows) {
            break;
        }
        level.interpolation = smoothedInterpolation(level.matrix, diagonal, strong, aggregateOf, aggregates, threads);
        auto coarse = std::make_unique<MultigridLevel>();
        // The restriction is kept for cycles on several threads.
        RowMatrix restriction = transposed(level.interpolation);
        coarse->owned = galerkinProduct(level.matrix, level.interpolation, restriction, threads);
        if (threads > 1) {
            level.restriction = std::move(restriction);
        }
        coarse->matrix = viewOf(coarse->owned);
        levels.push_back(std::move(coarse));
    }
    if (levels.back()->matrix.rows <= params.largestDirectSize) {
        factorizeDirectly(*levels.back());
    }
}

void SmoothedAggregationPreconditioner::applyCycle(const double* b, double* x) const
{
    static WorkerTeam alone(1);
    cycle(levels, params, 0, b, x, team != nullptr ? *team : alone);
}

std::vector<int> SmoothedAggregationPreconditioner::levelSizes() const
{
    std::vector<int> sizes;
    for (const auto& level : levels) {
        sizes.push_back(level->matrix.rows);
    }
    return sizes;
}

bool SmoothedAggregationPreconditioner::coarsestSolvedDirectly() const
{
    return !levels.empty() && levels.back()->directlySolved;
}

} // namespace eqnet

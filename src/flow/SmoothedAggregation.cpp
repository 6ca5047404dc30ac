#include "flow/SmoothedAggregation.h"

#include "flow/RowMatrix.h"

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
    Eigen::LDLT<Eigen::MatrixXd> direct; // the coarsest level only
    bool directlySolved = false;
    mutable Eigen::VectorXd solution;
    mutable Eigen::VectorXd rightSide;
    mutable Eigen::VectorXd residual;
};

namespace {

// The level's inverse diagonal and the vectors of its cycle (none for the
// right side and solution of the finest level, which are the caller's).
void finishLevel(MultigridLevel& level, bool finest, int threads)
{
    const std::vector<double> diagonal = diagonalOf(level.matrix, threads);
    level.inverseDiagonal.resize(diagonal.size());
    for (std::size_t i = 0; i < diagonal.size(); ++i) {
        level.inverseDiagonal[i] = diagonal[i] != 0.0 ? 1.0 / diagonal[i] : 0.0;
    }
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

// One Gauss-Seidel sweep over the rows, forward or backward.
void gaussSeidel(const MultigridLevel& level, const double* b, double* x, bool forward)
{
    const RowView& a = level.matrix;
    for (int step = 0; step < a.rows; ++step) {
        const int i = forward ? step : a.rows - 1 - step;
        double r = b[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            r -= a.values[k] * x[a.inner[k]];
        }
        x[i] += r * level.inverseDiagonal[static_cast<std::size_t>(i)];
    }
}

void residualOf(const MultigridLevel& level, const double* b, const double* x, double* r)
{
    const RowView& a = level.matrix;
    for (int i = 0; i < a.rows; ++i) {
        double sum = b[i];
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum -= a.values[k] * x[a.inner[k]];
        }
        r[i] = sum;
    }
}

void cycle(const std::vector<std::unique_ptr<MultigridLevel>>& levels, int coarseSweeps, std::size_t depth,
           const double* b, double* x)
{
    const MultigridLevel& level = *levels[depth];
    const int n = level.matrix.rows;
    if (depth + 1 == levels.size() && !level.directlySolved) {
        std::fill(x, x + n, 0.0);
        for (int sweep = 0; sweep < coarseSweeps; ++sweep) {
            gaussSeidel(level, b, x, true);
            gaussSeidel(level, b, x, false);
        }
        return;
    }
    if (depth + 1 == levels.size()) {
        const Eigen::VectorXd solved = level.direct.solve(Eigen::Map<const Eigen::VectorXd>(b, n));
        std::copy(solved.data(), solved.data() + n, x);
        return;
    }
    std::fill(x, x + n, 0.0);
    gaussSeidel(level, b, x, true);
    double* r = level.residual.data();
    residualOf(level, b, x, r);

    const MultigridLevel& coarse = *levels[depth + 1];
    double* coarseB = coarse.rightSide.data();
    double* coarseX = coarse.solution.data();
    std::fill(coarseB, coarseB + coarse.matrix.rows, 0.0);
    const RowView p = viewOf(level.interpolation);
    for (int i = 0; i < n; ++i) {
        for (int k = p.outer[i]; k < p.outer[i + 1]; ++k) {
            coarseB[p.inner[k]] += p.values[k] * r[i];
        }
    }
    cycle(levels, coarseSweeps, depth + 1, coarseB, coarseX);
    for (int i = 0; i < n; ++i) {
        double correction = 0.0;
        for (int k = p.outer[i]; k < p.outer[i + 1]; ++k) {
            correction += p.values[k] * coarseX[p.inner[k]];
        }
        x[i] += correction;
    }
    gaussSeidel(level, b, x, false);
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
        finishLevel(level, levels.size() == 1, threads);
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
        coarse->owned = galerkinProduct(level.matrix, level.interpolation, threads);
        coarse->matrix = viewOf(coarse->owned);
        levels.push_back(std::move(coarse));
    }
    if (levels.back()->matrix.rows <= params.largestDirectSize) {
        factorizeDirectly(*levels.back());
    }
}

void SmoothedAggregationPreconditioner::applyCycle(const double* b, double* x) const
{
    cycle(levels, params.coarseSweeps, 0, b, x);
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

#include "flow/SmoothedAggregation.h"

#include "base/LargeArrays.h"
#include "flow/RowMatrix.h"
#include "flow/WorkerTeam.h"

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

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
    std::vector<char> strong;
    fillLarge(strong, static_cast<std::size_t>(a.outer[a.rows]), char{0}, threads);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            markStrong(a, diagonal, threshold, i, strong);
        }
    });
    return strong;
}

// Aggregation step 1 founds an aggregate at each unknown i, in increasing
// order, that has strong connections and that neither is nor has a strong
// neighbour already in an aggregate; it takes i and its strong
// neighbours. Unknown j blocks i when j < i is a founder and i or a strong
// neighbour of i is j or a strong neighbour of j: the founders are those
// no founder blocks. They are found in rounds over pieces of unknowns, each
// deciding in order every unknown whose possible blockers are decided by
// then: a decision is the one pass's whenever it is made, so the founders
// are the same as in one pass in order, on any thread count.
enum FounderStatus : char { undecided = 0, founder = 1, notFounder = 2 };

// Whether i founds (founder), does not (notFounder), or waits for the
// status of a possible blocker (undecided).
// Statuses are read and written as atomics: other pieces decide theirs at
// the same time.
char statusOf(std::vector<char>& status, int i)
{
    return std::atomic_ref<char>(status[static_cast<std::size_t>(i)]).load(std::memory_order_relaxed);
}

FounderStatus founderStatus(const RowView& a, const std::vector<char>& strong, std::vector<char>& status, int i)
{
    bool waiting = false;
    auto blocks = [&](int j) {
        if (j < i) {
            const char seen = statusOf(status, j);
            waiting = waiting || seen == undecided;
            return seen == founder;
        }
        return false;
    };
    for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
        if (strong[static_cast<std::size_t>(k)] != 1) {
            continue;
        }
        const int m = a.inner[k];
        if (blocks(m)) {
            return notFounder;
        }
        for (int q = a.outer[m]; q < a.outer[m + 1]; ++q) {
            if (strong[static_cast<std::size_t>(q)] == 1 && a.inner[q] != i && blocks(a.inner[q])) {
                return notFounder;
            }
        }
    }
    return waiting ? undecided : founder;
}

// The founders of step 1: on one thread (or a small level) in one pass in
// increasing order, where every possible blocker is decided when its turn
// comes; else in rounds over the pieces still undecided.
std::vector<char> foundersOf(const RowView& a, const std::vector<char>& strong, int threads)
{
    std::vector<char> status;
    fillLarge(status, static_cast<std::size_t>(a.rows), static_cast<char>(notFounder), threads);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                if (strong[static_cast<std::size_t>(k)] == 1) {
                    status[static_cast<std::size_t>(i)] = undecided;
                }
            }
        }
    });
    if (threads == 1 || a.rows < 16 * rowsPerPiece) {
        for (int i = 0; i < a.rows; ++i) {
            if (status[static_cast<std::size_t>(i)] == undecided) {
                status[static_cast<std::size_t>(i)] = static_cast<char>(founderStatus(a, strong, status, i));
            }
        }
        return status;
    }
    std::vector<char> waiting((static_cast<std::size_t>(a.rows) + rowsPerPiece - 1) / rowsPerPiece, 1);
    while (std::find(waiting.begin(), waiting.end(), 1) != waiting.end()) {
        forRowPieces(a, threads, [&](int begin, int end) {
            char& left = waiting[static_cast<std::size_t>(begin / rowsPerPiece)];
            if (left == 0) {
                return;
            }
            left = 0;
            for (int i = begin; i < end; ++i) {
                if (statusOf(status, i) == undecided) {
                    const char decided = static_cast<char>(founderStatus(a, strong, status, i));
                    std::atomic_ref<char>(status[static_cast<std::size_t>(i)])
                        .store(decided, std::memory_order_relaxed);
                    left = decided == undecided ? 1 : left;
                }
            }
        });
    }
    return status;
}

// The aggregates of step 1, numbered in the order of their founders: a
// founder's strong neighbours join it. Returns their count.
int foundAggregates(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf, int threads)
{
    const std::vector<char> status = foundersOf(a, strong, threads);
    std::vector<int> firstOfPiece((static_cast<std::size_t>(a.rows) + rowsPerPiece - 1) / rowsPerPiece, 0);
    forRowPieces(a, threads, [&](int begin, int end) {
        firstOfPiece[static_cast<std::size_t>(begin / rowsPerPiece)]
            = static_cast<int>(std::count(status.begin() + begin, status.begin() + end, founder));
    });
    int count = 0;
    for (int& first : firstOfPiece) {
        count += std::exchange(first, count);
    }
    forRowPieces(a, threads, [&](int begin, int end) {
        int next = firstOfPiece[static_cast<std::size_t>(begin / rowsPerPiece)];
        for (int i = begin; i < end; ++i) {
            if (status[static_cast<std::size_t>(i)] == founder) {
                aggregateOf[static_cast<std::size_t>(i)] = next++;
            }
        }
    });
    // Each other unknown joins its first strong neighbour that founded
    // (with a symmetric strength there is at most one).
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            for (int k = a.outer[i]; status[static_cast<std::size_t>(i)] != founder && k < a.outer[i + 1]; ++k) {
                if (strong[static_cast<std::size_t>(k)] == 1
                    && status[static_cast<std::size_t>(a.inner[k])] == founder) {
                    aggregateOf[static_cast<std::size_t>(i)] = aggregateOf[static_cast<std::size_t>(a.inner[k])];
                    break;
                }
            }
        }
    });
    return count;
}

// Aggregation step 2: the others join the aggregate of step 1 they are
// most strongly joined to (their strongest entry counts).
void joinStrongestAggregate(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf,
                            int threads)
{
    std::vector<int> firstPass;
    reserveLargeOnThreads(firstPass, aggregateOf.size(), threads);
    firstPass.assign(aggregateOf.begin(), aggregateOf.end());
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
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
    });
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
int aggregate(const RowView& a, const std::vector<char>& strong, std::vector<int>& aggregateOf, int threads)
{
    fillLarge(aggregateOf, static_cast<std::size_t>(a.rows), noAggregate, threads);
    const int founded = foundAggregates(a, strong, aggregateOf, threads);
    joinStrongestAggregate(a, strong, aggregateOf, threads);
    return aggregateTheRest(a, strong, aggregateOf, founded);
}

// Drops the entries of an interpolation row below `share` of its largest
// and scales the rest to the row's former sum.
void keepLargeShare(std::vector<std::pair<int, double>>& entries, double share)
{
    if (share <= 0.0 || entries.size() < 2) {
        return;
    }
    double largest = 0.0;
    double sum = 0.0;
    for (const auto& entry : entries) {
        largest = std::max(largest, std::abs(entry.second));
        sum += entry.second;
    }
    double kept = 0.0;
    std::size_t count = 0;
    for (const auto& entry : entries) {
        if (std::abs(entry.second) >= share * largest) {
            entries[count++] = entry;
            kept += entry.second;
        }
    }
    entries.resize(count);
    if (kept != 0.0) {
        const double factor = sum / kept;
        for (auto& entry : entries) {
            entry.second *= factor;
        }
    }
}

// Row i of (I − ω D_F⁻¹ A_F) P₀ into `entries` (column, value), equal
// columns summed in the order they come: `own` (1 − ω) for the row's own
// aggregate, −scale a_ij (scale = ω / D_F,ii) for each strong neighbour's.
void smoothedRow(const RowView& a, const std::vector<char>& strong, const std::vector<int>& aggregateOf, double scale,
                 double own, int i, std::vector<std::pair<int, double>>& entries)
{
    entries.clear();
    auto add = [&](int column, double value) {
        for (auto& [c, v] : entries) {
            if (c == column) {
                v += value;
                return;
            }
        }
        entries.emplace_back(column, value);
    };
    if (aggregateOf[static_cast<std::size_t>(i)] != noAggregate) {
        add(aggregateOf[static_cast<std::size_t>(i)], own);
    }
    for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
        const int joined = aggregateOf[static_cast<std::size_t>(a.inner[k])];
        if (joined != noAggregate && strong[static_cast<std::size_t>(k)] != 0) {
            add(joined, -scale * a.values[k]);
        }
    }
}

// P = (I − ω D_F⁻¹ A_F) P₀: the piecewise-constant interpolation P₀ of the
// aggregates smoothed by one damped Jacobi step of the filtered matrix A_F
// (strong connections only, the weak ones added to the diagonal), with
// ω = 4 / (3 ρ) and ρ bounded by the largest row sum of |D_F⁻¹ A_F|;
// each row then keeps its entries of at least `truncation` of its largest.
RowMatrix smoothedInterpolation(const RowView& a, const std::vector<double>& diagonal, const std::vector<char>& strong,
                                const std::vector<int>& aggregateOf, int aggregates, double truncation, int threads)
{
    const auto n = static_cast<std::size_t>(a.rows);
    std::vector<double> filteredDiagonal;
    fillLarge(filteredDiagonal, n, 0.0, threads);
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
        thread_local std::vector<std::pair<int, double>> entries;
        smoothedRow(a, strong, aggregateOf, omega / filteredDiagonal[static_cast<std::size_t>(i)], 1.0 - omega, i,
                    entries);
        keepLargeShare(entries, truncation);
        for (const auto& [c, v] : entries) {
            row.add(c, v);
        }
    });
}

} // namespace

struct MultigridLevel {
    RowView matrix; // level 0: the caller's matrix; later: `owned` (its values gone once built)
    RowMatrix owned;
    // The values as the cycle reads them: times 2^-k (exact), which brings
    // the largest diagonal near 1, in floats; valueScale is 2^k.
    std::vector<float> cycleValues;
    double valueScale = 1.0;
    std::vector<double> inverseDiagonal;
    RowMatrix interpolation; // to the next level; empty on the coarsest
    RowMatrix restriction; // its transpose, for cycles on several threads (else empty)
    Eigen::LDLT<Eigen::MatrixXd> direct; // the coarsest level only
    bool directlySolved = false;
    mutable std::vector<double> solution;
    mutable std::vector<double> rightSide;
    mutable std::vector<double> residual;
};

namespace {

// The cycle's sweeps and residuals read the matrix several times an
// iteration, as floats: half the bytes of its values. The largest diagonal
// entry (the same whichever way the rows are cut) sets the scale.
void keepCycleValues(MultigridLevel& level, double largest, int threads)
{
    const RowView& a = level.matrix;
    int exponent = 0;
    if (largest > 0.0 && std::isfinite(largest)) {
        std::frexp(largest, &exponent);
    }
    level.valueScale = std::ldexp(1.0, exponent);
    const double inverseScale = std::ldexp(1.0, -exponent);
    fillLarge(level.cycleValues, static_cast<std::size_t>(a.outer[a.rows]), 0.0f, threads);
    forRowPieces(a, threads, [&](int begin, int end) {
        for (int k = a.outer[begin]; k < a.outer[end]; ++k) {
            level.cycleValues[static_cast<std::size_t>(k)] = static_cast<float>(a.values[k] * inverseScale);
        }
    });
}

// The inverse of each row's diagonal plus the sizes of its entries in the
// other smoother blocks (what those blocks' old values leave out), and the
// vectors of the level's cycle (none for the right side and solution of the
// finest level, which are the caller's). The same pass leaves each row's
// diagonal in `rowDiagonals`, for the next level's making.
void finishLevel(MultigridLevel& level, bool finest, int rowsPerBlock, int threads, std::vector<double>& rowDiagonals)
{
    const RowView& a = level.matrix;
    const auto rows = static_cast<std::size_t>(a.rows);
    fillLarge(level.inverseDiagonal, rows, 0.0, threads);
    fillLarge(rowDiagonals, rows, 0.0, threads);
    std::vector<double> pieceLargest((rows + rowsPerPiece - 1) / rowsPerPiece, 0.0);
    forRowPieces(a, threads, [&](int begin, int end) {
        double largest = 0.0;
        for (int i = begin; i < end; ++i) {
            const int blockBegin = i / rowsPerBlock * rowsPerBlock;
            const int blockEnd = blockBegin + rowsPerBlock;
            double diagonal = 0.0;
            double outside = 0.0;
            for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                const int j = a.inner[k];
                if (j == i) {
                    diagonal += a.values[k];
                    largest = std::max(largest, std::abs(a.values[k]));
                } else if (j < blockBegin || j >= blockEnd) {
                    outside += std::abs(a.values[k]);
                }
            }
            rowDiagonals[static_cast<std::size_t>(i)] = diagonal;
            const double scaled = diagonal + outside;
            level.inverseDiagonal[static_cast<std::size_t>(i)] = scaled != 0.0 ? 1.0 / scaled : 0.0;
        }
        pieceLargest[static_cast<std::size_t>(begin / rowsPerPiece)] = largest;
    });
    if (!finest) {
        fillLarge(level.solution, rows, 0.0, threads);
        fillLarge(level.rightSide, rows, 0.0, threads);
    }
    fillLarge(level.residual, rows, 0.0, threads);
    keepCycleValues(level, pieceLargest.empty() ? 0.0 : *std::max_element(pieceLargest.begin(), pieceLargest.end()),
                    threads);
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
                bool forward, WorkerTeam& team, double* blockDots = nullptr)
{
    const RowView& a = level.matrix;
    const float* values = level.cycleValues.data();
    team.run(static_cast<std::size_t>(a.rows), static_cast<std::size_t>(rowsPerBlock),
             [&](std::size_t first, std::size_t last) {
                 const auto begin = static_cast<int>(first);
                 const auto size = static_cast<unsigned>(last - first);
                 // Each column's source is picked by arithmetic, not by a
                 // branch: the diagonal, the one column in the block on most
                 // rows of a network's randomly numbered pores, sits at a
                 // different place in every row, so a branch would miss on
                 // nearly every row. From zero, a column of another block
                 // reads x[i], still 0.
                 const double* const sources[2] = {old, x};
                 if (FromZero) {
                     std::fill(x + first, x + last, 0.0);
                 }
                 for (unsigned step = 0; step < size; ++step) {
                     const int i = forward ? begin + static_cast<int>(step) : begin + static_cast<int>(size - 1 - step);
                     double sum = 0.0;
                     for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
                         const int j = a.inner[k];
                         const int inBlock = -static_cast<int>(static_cast<unsigned>(j - begin) < size);
                         if (FromZero) {
                             sum += values[k] * x[(j & inBlock) | (i & ~inBlock)];
                         } else {
                             sum += values[k] * sources[inBlock & 1][j];
                         }
                     }
                     x[i] += (b[i] - level.valueScale * sum) * level.inverseDiagonal[static_cast<std::size_t>(i)];
                 }
                 if (blockDots != nullptr) {
                     double dot = 0.0;
                     for (std::size_t i = first; i < last; ++i) {
                         dot += b[i] * x[i];
                     }
                     blockDots[first / static_cast<std::size_t>(rowsPerBlock)] = dot;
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
    const float* values = level.cycleValues.data();
    forEachRow(a.rows, team, [&](int i) {
        double sum = 0.0;
        for (int k = a.outer[i]; k < a.outer[i + 1]; ++k) {
            sum += values[k] * x[a.inner[k]];
        }
        r[i] = b[i] - level.valueScale * sum;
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

// The calling thread as a team of one.
WorkerTeam& callingThread()
{
    static WorkerTeam alone(1);
    return alone;
}

// A level of fewer matrix entries than this runs its steps on the calling
// thread: waking the team would take about as long as the steps (and far
// longer when other programs hold the cores).
constexpr int smallestLevelOnTeam = 65536;

// blockDots (the finest level only, or nullptr): where the last sweep
// leaves b · x of each smoother block.
void cycle(const std::vector<std::unique_ptr<MultigridLevel>>& levels, const MultigridParams& params, std::size_t depth,
           const double* b, double* x, WorkerTeam& wholeTeam, double* blockDots)
{
    const RowView& a = levels[depth]->matrix;
    WorkerTeam& team = a.outer[a.rows] >= smallestLevelOnTeam ? wholeTeam : callingThread();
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
    cycle(levels, params, depth + 1, coarseB, coarseX, wholeTeam, nullptr);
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
    blockSweep<false>(level, params.rowsPerSmootherBlock, b, x, r, false, team, blockDots);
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
        std::vector<double> diagonal;
        finishLevel(level, levels.size() == 1, params.rowsPerSmootherBlock, threads, diagonal);
        if (level.matrix.rows <= params.coarsestSize) {
            break;
        }
        std::vector<int> aggregateOf;
        const std::vector<char> strong = strengthOf(level.matrix, diagonal, threshold, threads);
        const int aggregates = aggregate(level.matrix, strong, aggregateOf, threads);
        if (aggregates == 0 || aggregates > params.slowestCoarsening * level.matrix.rows) {
            break;
        }
        const double truncation
            = levels.size() == 1 ? params.finestInterpolationTruncation : params.interpolationTruncation;
        level.interpolation
            = smoothedInterpolation(level.matrix, diagonal, strong, aggregateOf, aggregates, truncation, threads);
        auto coarse = std::make_unique<MultigridLevel>();
        // The restriction is kept for cycles on several threads.
        RowMatrix restriction = transposed(level.interpolation, threads);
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
    // The cycles read the coarse levels' values as floats only.
    for (std::size_t depth = 1; depth < levels.size(); ++depth) {
        std::vector<double>().swap(levels[depth]->owned.values);
        levels[depth]->matrix.values = nullptr;
    }
}

void SmoothedAggregationPreconditioner::applyCycle(const double* b, double* x) const
{
    cycle(levels, params, 0, b, x, team != nullptr ? *team : callingThread(), nullptr);
}

double SmoothedAggregationPreconditioner::applyCycleAndDot(const double* b, double* x) const
{
    WorkerTeam& cycleTeam = team != nullptr ? *team : callingThread();
    const auto blockRows = static_cast<std::size_t>(params.rowsPerSmootherBlock);
    const auto rows = static_cast<std::size_t>(size);
    blockDots.assign((rows + blockRows - 1) / blockRows, 0.0);
    if (levels.size() > 1) {
        cycle(levels, params, 0, b, x, cycleTeam, blockDots.data());
    } else {
        cycle(levels, params, 0, b, x, cycleTeam, nullptr);
        cycleTeam.run(rows, blockRows, [&](std::size_t begin, std::size_t end) {
            double dot = 0.0;
            for (std::size_t i = begin; i < end; ++i) {
                dot += b[i] * x[i];
            }
            blockDots[begin / blockRows] = dot;
        });
    }
    double total = 0.0;
    for (const double dot : blockDots) {
        total += dot;
    }
    return total;
}

std::vector<int> SmoothedAggregationPreconditioner::levelSizes() const
{
    std::vector<int> sizes;
    for (const auto& level : levels) {
        sizes.push_back(level->matrix.rows);
    }
    return sizes;
}

std::vector<long long> SmoothedAggregationPreconditioner::levelEntries() const
{
    std::vector<long long> entries;
    for (const auto& level : levels) {
        entries.push_back(level->matrix.outer[level->matrix.rows]);
    }
    return entries;
}

bool SmoothedAggregationPreconditioner::coarsestSolvedDirectly() const
{
    return !levels.empty() && levels.back()->directlySolved;
}

} // namespace eqnet

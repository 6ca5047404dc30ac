#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <memory>
#include <vector>

namespace eqnet {

// One level of the multigrid hierarchy (defined in the .cpp).
struct MultigridLevel;
class WorkerTeam;

// The choices of the hierarchy; the defaults are the ones every solve uses
// (chosen by the fewest iterations and the steadiest coarsening on generated
// and extracted networks). Tests change them to reach paths that a given
// matrix rarely takes.
struct MultigridParams {
    // A connection counts as strong when |a_ij| >= θ √(a_ii a_jj). θ starts
    // at firstStrengthThreshold and shrinks by strengthDecay from level to
    // level, as coarse rows hold more and smaller entries.
    double firstStrengthThreshold = 0.25;
    double strengthDecay = 0.7;
    // Levels are made until one has at most coarsestSize unknowns, or until
    // a level would no longer shrink below slowestCoarsening times the one
    // above (coarsening stalled).
    int coarsestSize = 400;
    double slowestCoarsening = 0.85;
    // The coarsest level is solved directly when it has at most
    // largestDirectSize unknowns; a larger one (coarsening stalled) is
    // smoothed by coarseSweeps symmetric Gauss-Seidel sweeps instead.
    int largestDirectSize = 2000;
    int coarseSweeps = 4;
    // Entries of a row of the smoothed interpolation below this share of
    // the row's largest are dropped (the rest scaled to the row's sum):
    // this keeps the coarse matrices nearly as sparse as the finest one,
    // for about the same iterations. From the finest level only each
    // row's largest entry is kept, which halves the entries of the first
    // coarse matrix.
    double finestInterpolationTruncation = 1.0;
    double interpolationTruncation = 0.1;
    // The smoother's Gauss-Seidel runs within blocks of this many rows,
    // side by side (see blockSweep in the .cpp).
    int rowsPerSmootherBlock = 4096;
};

// Smoothed-aggregation algebraic multigrid for the symmetric positive
// definite conductance matrices of a network, used as the preconditioner of
// conjugate gradients: one symmetric V-cycle (forward Gauss-Seidel within
// fixed blocks of rows before the coarse correction, backward after; a
// direct solve on the coarsest level) per application. Pores strongly joined by conductance
// form aggregates (a pore's strongest throat always counts, so a pore that
// hangs from a much better connected one goes with it); the
// piecewise-constant interpolation is smoothed by one damped Jacobi step
// and its small entries dropped (see MultigridParams); coarse matrices are
// Pᵀ A P. The cycles read each level's values as floats and run on the
// team given by setTeam (else on the calling thread; small levels always on
// it), each value computed in a fixed order; the set-up builds each row alone and finds the aggregates in
// rounds that give those of one pass in order (on threads when asked), so
// results are the same on every run and for every thread count.
//
// compute() keeps a view of the matrix it is given, which must outlive the
// solves (Eigen's ConjugateGradient keeps that matrix too).
class SmoothedAggregationPreconditioner {
public:
    using Scalar = double;
    using StorageIndex = int;
    using Matrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
    enum { ColsAtCompileTime = Eigen::Dynamic, MaxColsAtCompileTime = Eigen::Dynamic };

    SmoothedAggregationPreconditioner();
    explicit SmoothedAggregationPreconditioner(const MultigridParams& choices);
    ~SmoothedAggregationPreconditioner();
    SmoothedAggregationPreconditioner(SmoothedAggregationPreconditioner&&) noexcept;
    SmoothedAggregationPreconditioner& operator=(SmoothedAggregationPreconditioner&&) noexcept;

    template <typename MatrixType>
    SmoothedAggregationPreconditioner& analyzePattern(const MatrixType&)
    {
        return *this;
    }
    // Takes any compressed row-major sparse matrix (a Matrix or a Ref to one).
    template <typename MatrixType>
    SmoothedAggregationPreconditioner& factorize(const MatrixType& matrix)
    {
        build(static_cast<int>(matrix.rows()), matrix.outerIndexPtr(), matrix.innerIndexPtr(), matrix.valuePtr());
        return *this;
    }
    template <typename MatrixType>
    SmoothedAggregationPreconditioner& compute(const MatrixType& matrix)
    {
        return factorize(matrix);
    }

    Eigen::Index rows() const { return size; }
    Eigen::Index cols() const { return size; }
    Eigen::ComputationInfo info() const { return Eigen::Success; }

    template <typename Rhs>
    Eigen::Solve<SmoothedAggregationPreconditioner, Rhs> solve(const Eigen::MatrixBase<Rhs>& b) const
    {
        return Eigen::Solve<SmoothedAggregationPreconditioner, Rhs>(*this, b.derived());
    }

    template <typename Rhs, typename Dest>
    void _solve_impl(const Rhs& b, Dest& x) const
    {
        const Eigen::Ref<const Eigen::VectorXd> rhs(b);
        x.resize(rhs.rows());
        applyCycle(rhs.data(), x.data());
    }

    // The choices the next compute() uses (Eigen's solvers default-construct
    // their preconditioner; set these through solver.preconditioner()).
    void setParams(const MultigridParams& choices) { params = choices; }
    // The threads the next compute() builds the hierarchy on (at least 1);
    // the hierarchy is the same for any count.
    void setThreads(int count) { threads = count; }
    // The team the cycles run on (nullptr: the calling thread); it must
    // outlive the solves.
    void setTeam(WorkerTeam* cycleTeam) { team = cycleTeam; }
    const MultigridParams& parameters() const { return params; }

    // Unknowns on each level, finest first (for the benchmark and tests).
    std::vector<int> levelSizes() const;
    // Matrix entries on each level, finest first (their sum over the
    // finest's is the operator complexity).
    std::vector<long long> levelEntries() const;
    // Whether the coarsest level is solved directly (false: it is smoothed).
    bool coarsestSolvedDirectly() const;

    // x = one V-cycle applied to b (both of the finest level's size).
    void applyCycle(const double* b, double* x) const;
    // The same, returning b · x: summed within each smoother block (as the
    // last sweep leaves it) and then over the blocks in order, the same for
    // any thread count.
    double applyCycleAndDot(const double* b, double* x) const;

private:
    void build(int rows, const int* outer, const int* inner, const double* values);

    MultigridParams params;
    Eigen::Index size = 0;
    std::vector<std::unique_ptr<MultigridLevel>> levels;
    int threads = 1;
    WorkerTeam* team = nullptr;
    mutable std::vector<double> blockDots;
};

} // namespace eqnet

#include "flow/ConductanceSolve.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/ReleaseMemory.h"
#include "base/RunError.h"
#include "flow/SmoothedAggregation.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;

// Relative residual at which the solve stops: on the sample networks and
// on generated ones of up to 10^6 pores it gives the permeability and the
// formation factor to eight digits or more, against the six needed.
constexpr double relativeResidualTolerance = 1e-10;
// The inlet and outlet fluxes must agree to this share of the larger;
// while they do not, the tolerance tightens by toleranceStep down to
// finestTolerance.
constexpr double fluxAgreement = 1e-7;
constexpr double toleranceStep = 0.01;
constexpr double finestTolerance = 1e-16;
// The multigrid-preconditioned solves take tens of iterations; one that
// needs more than this is stuck.
constexpr Eigen::Index iterationLimit = 2000;
constexpr double inletPotential = 1.0;

// Unknown of a throat end, or one of these codes.
constexpr int inletEnd = -1;
constexpr int outletEnd = -2;
constexpr int leftOutEnd = -3;

std::string shortFigure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

int unknownOf(const ThroatEnds& network, const FlowingCluster& flowing, int id)
{
    switch (endKind(network.numPores, id)) {
    case EndKind::pore:
        return flowing.unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0
            ? flowing.unknownOfPore[static_cast<std::size_t>(id - 1)]
            : leftOutEnd;
    case EndKind::inlet:
        return inletEnd;
    case EndKind::outlet:
        return outletEnd;
    case EndKind::none:
        break;
    }
    return leftOutEnd;
}

struct LinearSystem {
    SparseMatrix matrix;
    Eigen::VectorXd rightSide;
    // Flux of the throats that join the two reservoirs directly.
    double directFlux = 0.0;
};

// Sorts the entries of one row by column and adds up those of parallel
// throats; returns the row's new end.
int mergeRow(int* columns, double* values, int begin, int end, int writeAt)
{
    for (int k = begin + 1; k < end; ++k) {
        const int column = columns[k];
        const double value = values[k];
        int j = k;
        for (; j > begin && columns[j - 1] > column; --j) {
            columns[j] = columns[j - 1];
            values[j] = values[j - 1];
        }
        columns[j] = column;
        values[j] = value;
    }
    for (int k = begin; k < end; ++k) {
        if (writeAt > 0 && k > begin && columns[writeAt - 1] == columns[k]) {
            values[writeAt - 1] += values[k];
        } else {
            columns[writeAt] = columns[k];
            values[writeAt] = values[k];
            ++writeAt;
        }
    }
    return writeAt;
}

// The number of entries in each flowing pore's row: its diagonal and one
// per throat to another flowing pore (merged later where throats repeat).
std::vector<std::int64_t> rowSizes(const ThroatEnds& network, const FlowingCluster& flowing)
{
    std::vector<std::int64_t> rowSize(static_cast<std::size_t>(flowing.unknowns), 1);
    for (const ThroatLink& link : network.links) {
        const int a = unknownOf(network, flowing, link.pore1);
        const int b = unknownOf(network, flowing, link.pore2);
        if (a >= 0 && b >= 0 && a != b) {
            ++rowSize[static_cast<std::size_t>(a)];
            ++rowSize[static_cast<std::size_t>(b)];
        }
    }
    return rowSize;
}

// Sets the matrix's row starts from the row sizes, frees them, and makes
// room for the entries; a matrix past int's range of entries is refused.
void reserveRows(SparseMatrix& matrix, std::vector<std::int64_t> rowSize)
{
    int* outer = matrix.outerIndexPtr();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < rowSize.size(); ++i) {
        outer[i] = static_cast<int>(total);
        total += rowSize[i];
        if (total > INT_MAX) {
            throw RunError("the network is too large for one flow solve (more than " + std::to_string(INT_MAX)
                           + " matrix entries)");
        }
    }
    outer[rowSize.size()] = static_cast<int>(total);
    releaseMemory(rowSize);
    matrix.resizeNonZeros(static_cast<Eigen::Index>(total));
}

// Each throat's conductance added to the rows of its flowing pores, a
// throat to the inlet reservoir also to the right side, and one from inlet
// to outlet directly to the direct flux. Each row starts with its diagonal;
// the off-diagonal entries follow in throat order.
void addThroats(const ThroatEnds& network, const FlowingCluster& flowing, const std::vector<double>& conductance,
                LinearSystem& system)
{
    const auto rows = static_cast<std::size_t>(flowing.unknowns);
    int* outer = system.matrix.outerIndexPtr();
    int* columns = system.matrix.innerIndexPtr();
    double* values = system.matrix.valuePtr();
    std::vector<int> next(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        columns[outer[i]] = static_cast<int>(i);
        values[outer[i]] = 0.0;
        next[i] = outer[i] + 1;
    }
    auto addToDiagonal = [&](int i, double g) { values[outer[i]] += g; };
    for (std::size_t t = 0; t < network.links.size(); ++t) {
        const ThroatLink& link = network.links[t];
        const int a = unknownOf(network, flowing, link.pore1);
        const int b = unknownOf(network, flowing, link.pore2);
        const double g = conductance[t];
        if (a >= 0 && b >= 0) {
            if (a == b) {
                continue; // a throat from a pore back to itself carries nothing
            }
            addToDiagonal(a, g);
            addToDiagonal(b, g);
            const int ka = next[static_cast<std::size_t>(a)]++;
            const int kb = next[static_cast<std::size_t>(b)]++;
            columns[ka] = b;
            values[ka] = -g;
            columns[kb] = a;
            values[kb] = -g;
        } else if (a >= 0 || b >= 0) {
            const int pore = a >= 0 ? a : b;
            const int reservoir = a >= 0 ? b : a;
            addToDiagonal(pore, g);
            if (reservoir == inletEnd) {
                system.rightSide[pore] += g * inletPotential;
            }
        } else if ((a == inletEnd && b == outletEnd) || (a == outletEnd && b == inletEnd)) {
            system.directFlux += g * inletPotential;
        }
    }
}

// Merges the repeated columns of every row and closes the gaps between
// the rows. A pore whose every throat has conductance 0 carries nothing;
// it gets potential 0 rather than an empty row.
void compressRows(SparseMatrix& matrix)
{
    const auto rows = static_cast<std::size_t>(matrix.rows());
    int* outer = matrix.outerIndexPtr();
    int* columns = matrix.innerIndexPtr();
    double* values = matrix.valuePtr();
    int writeAt = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const int begin = outer[i];
        const int end = outer[i + 1];
        outer[i] = writeAt;
        writeAt = mergeRow(columns, values, begin, end, writeAt);
    }
    outer[rows] = writeAt;
    matrix.resizeNonZeros(writeAt);
    for (std::size_t i = 0; i < rows; ++i) {
        for (int k = outer[i]; k < outer[i + 1]; ++k) {
            if (columns[k] == static_cast<int>(i) && values[k] == 0.0) {
                values[k] = 1.0;
            }
        }
    }
}

// The conductance matrix of the flowing pores (each row: the sum of its
// throats' conductances on the diagonal, minus each neighbour's) and the
// inlet reservoir's share on the right side.
LinearSystem assemble(const ThroatEnds& network, const FlowingCluster& flowing, const std::vector<double>& conductance)
{
    const int n = flowing.unknowns;
    LinearSystem system;
    system.matrix.resize(n, n);
    reserveRows(system.matrix, rowSizes(network, flowing));
    system.rightSide = Eigen::VectorXd::Zero(n);
    addThroats(network, flowing, conductance, system);
    compressRows(system.matrix);
    return system;
}

// The fluxes through the throats to each reservoir.
void addReservoirFluxes(const ThroatEnds& network, const FlowingCluster& flowing,
                        const std::vector<double>& conductance, const Eigen::VectorXd& potential, SolveFigures& figures)
{
    for (std::size_t t = 0; t < network.links.size(); ++t) {
        const ThroatLink& link = network.links[t];
        const int a = unknownOf(network, flowing, link.pore1);
        const int b = unknownOf(network, flowing, link.pore2);
        if ((a >= 0) == (b >= 0)) {
            continue;
        }
        const int pore = a >= 0 ? a : b;
        const int reservoir = a >= 0 ? b : a;
        if (reservoir == inletEnd) {
            figures.inletFlux += conductance[t] * (inletPotential - potential[pore]);
        } else if (reservoir == outletEnd) {
            figures.outletFlux += conductance[t] * potential[pore];
        }
    }
}

double fluxMismatch(const SolveFigures& figures)
{
    const double larger = std::max(std::abs(figures.inletFlux), std::abs(figures.outletFlux));
    return larger == 0.0 ? 0.0 : std::abs(figures.inletFlux - figures.outletFlux) / larger;
}

} // namespace

SolveFigures solveConductanceNetwork(const ThroatEnds& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity, int threads)
{
    std::vector<double> potential;
    return solveConductanceNetwork(network, flowing, conductance, quantity, potential, threads);
}

SolveFigures solveConductanceNetwork(const Network& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity)
{
    return solveConductanceNetwork(throatEndsOf(network), flowing, conductance, quantity);
}

SolveFigures solveConductanceNetwork(const Network& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& start)
{
    return solveConductanceNetwork(throatEndsOf(network), flowing, conductance, quantity, start);
}

SolveFigures solveConductanceNetwork(const ThroatEnds& network, const FlowingCluster& flowing,
                                     const std::vector<double>& conductance, const char* quantity,
                                     std::vector<double>& start, int threads)
{
    const LinearSystem system = assemble(network, flowing, conductance);
    Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower | Eigen::Upper, SmoothedAggregationPreconditioner> solver;
    solver.setMaxIterations(iterationLimit);
    solver.preconditioner().setThreads(threads);
    if (system.matrix.rows() > 0) {
        solver.compute(system.matrix);
    }
    Eigen::VectorXd potential = Eigen::VectorXd::Zero(system.matrix.rows());
    if (static_cast<Eigen::Index>(start.size()) == potential.size()) {
        potential = Eigen::Map<const Eigen::VectorXd>(start.data(), potential.size());
    }
    SolveFigures figures;
    // Tighter tolerances until the inlet and outlet fluxes agree, each
    // solve starting from the last one's potentials.
    for (double tolerance = relativeResidualTolerance;; tolerance *= toleranceStep) {
        solver.setTolerance(tolerance);
        if (system.matrix.rows() > 0) {
            potential = solver.solveWithGuess(system.rightSide, potential);
            figures.iterations += static_cast<int>(solver.iterations());
            figures.relativeResidual = solver.error();
            if (solver.info() != Eigen::Success) {
                throw RunError(std::string("the ") + quantity + " solve did not converge: relative residual "
                               + shortFigure(solver.error()) + " after " + std::to_string(figures.iterations)
                               + " iterations (expected below " + shortFigure(tolerance) + ")");
            }
        }
        figures.inletFlux = system.directFlux;
        figures.outletFlux = system.directFlux;
        addReservoirFluxes(network, flowing, conductance, potential, figures);
        figures.flux = (figures.inletFlux + figures.outletFlux) / 2.0;
        if (fluxMismatch(figures) <= fluxAgreement) {
            start.assign(potential.data(), potential.data() + potential.size());
            return figures;
        }
        if (tolerance <= finestTolerance) {
            throw RunError(std::string("the ") + quantity
                           + " solve converged, but its inlet and outlet fluxes differ by "
                           + shortFigure(fluxMismatch(figures)) + " of the larger (expected below "
                           + shortFigure(fluxAgreement) + ")");
        }
    }
}

} // namespace eqnet

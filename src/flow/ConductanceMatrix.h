#pragma once

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <array>
#include <memory>
#include <vector>

#include "flow/ConductanceSolve.h"

namespace eqnet {

// The unknown of a throat end (a flowing pore's index among the unknowns),
// or one of these codes.
inline constexpr int inletEnd = -1;
inline constexpr int outletEnd = -2;
inline constexpr int leftOutEnd = -3;

int unknownOf(const ThroatEnds& network, const FlowingCluster& flowing, int id);

inline constexpr double inletPotential = 1.0;

struct LinearSystem {
    Eigen::SparseMatrix<double, Eigen::RowMajor, int> matrix;
    Eigen::VectorXd rightSide;
    // Flux of the throats that join the two reservoirs directly.
    double directFlux = 0.0;
};

// The conductance matrix of the flowing pores (each row: the sum of its
// throats' conductances on the diagonal, minus each neighbour's, columns
// ascending, parallel throats added up in throat order) and the inlet
// reservoir's share on the right side. Rows are filled on up to `threads`
// threads, each from its own throats in throat order, so the system is
// the same for any count. A matrix past int's range of entries is a
// RunError.
LinearSystem assembleConductanceSystem(const ThroatEnds& network, const FlowingCluster& flowing,
                                       const std::vector<double>& conductance, int threads);

// Two systems of the same flowing pores and throats, as
// assembleConductanceSystem gives them for two conductances: their
// matrices share one pattern (row starts and columns), each has its own
// values, right side and direct flux.
struct SystemPair {
    int rows = 0;
    int entries = 0;
    std::vector<int> outer;
    std::unique_ptr<int[]> inner; // `entries` of each
    std::array<std::unique_ptr<double[]>, 2> values;
    std::array<std::vector<double>, 2> rightSide;
    std::array<double, 2> directFlux{};
};

// Both systems in one pass over the throats, the same for any thread count.
SystemPair assembleConductanceSystems(const ThroatEnds& network, const FlowingCluster& flowing,
                                      const std::vector<double>& first, const std::vector<double>& second, int threads);

} // namespace eqnet

/*
 * Checks the network flow solver against a slow, independent calculation on small random networks.
 * For each of 60 networks the test finds the pores of the clusters that touch both reservoirs,
 * works out one hydraulic and one electrical conductance per throat, and solves a dense linear
 * system for each set. The inlet flux and current that come out are then compared with the figures
 * from computeFlow. Throughout, id -1 is the inlet at potential 1, id 0 is the outlet at potential
 * 0, and pores count from 1. The conductances come from the functions of Conductance.h, so what is
 * compared is the choice of pores, the assembly and the solve, not the conductance formulas.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <vector>

#include "FlowNetworks.h"
#include "flow/Conductance.h"
#include "flow/Flow.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

using testing::flowNetwork;
using testing::FlowPore;
using testing::FlowThroat;

// A small random network: pores with throats to random others (parallel
// throats and throats back to the same pore included), some to the
// reservoirs; often more than one cluster; clay in half of the networks.
Network randomNetwork(MersenneTwister& random, bool clay)
{
    const int poreCount = 5 + static_cast<int>(random.nextUnit(40.0));
    auto between = [&](double low, double high) { return low + random.nextUnit(high - low); };
    std::vector<FlowPore> pores;
    for (int k = 0; k < poreCount; ++k) {
        pores.push_back(
            {between(2e-6, 4e-5), between(0.01, 0.09), between(1e-14, 1e-12), clay ? between(0.0, 1e-13) : 0.0});
    }
    std::vector<FlowThroat> throats;
    const int throatCount = poreCount + static_cast<int>(random.nextUnit(2.0 * poreCount));
    for (int k = 0; k < throatCount; ++k) {
        // One draw picks the kind of end: 0.05 gives the inlet, 0.12 the outlet, and 0.16 or more
        // a pore, which takes a second draw for its id.
        auto end = [&] {
            const double draw = random.nextUnit(1.0);
            if (draw < 0.08) {
                return -1;
            }
            if (draw < 0.16) {
                return 0;
            }
            return 1 + static_cast<int>(random.nextUnit(poreCount));
        };
        // A braced list is evaluated left to right, so the two ends and the sizes take their
        // random numbers in a fixed order. Reordering the fields, or drawing for clay when it is
        // off, would change every later network of the seed.
        throats.push_back({end(), end(), between(5e-7, 2e-5), between(0.01, 0.09), between(1e-6, 1e-4),
                           between(0.0, 5e-5), between(0.0, 5e-5), between(1e-15, 1e-13),
                           clay ? between(0.0, 1e-14) : 0.0});
    }
    return flowNetwork(1e-3, 6e-4, 4e-4, pores, throats);
}

struct DenseFigures {
    double flux = 0.0;
    double current = 0.0;
    int flowingPores = 0;
};

// Position of a pore in the zero-based arrays, or -1 for either reservoir. Callers that must tell
// inlet from outlet have to look at the id itself.
int poreIndex(const Network& network, int id)
{
    return id >= 1 && id <= network.numPores ? id - 1 : -1;
}

// The flowing pores by a plain search from every pore.
std::vector<bool> spanningPores(const Network& network)
{
    const auto n = static_cast<std::size_t>(network.numPores);
    std::vector<int> component(n, -1);
    std::vector<bool> touchesInlet;
    std::vector<bool> touchesOutlet;
    for (std::size_t start = 0; start < n; ++start) {
        if (component[start] >= 0) {
            continue;
        }
        // Labels count up from 0 in step with the two flag vectors, so a label is also the index
        // of its cluster's flags.
        const int label = static_cast<int>(touchesInlet.size());
        touchesInlet.push_back(false);
        touchesOutlet.push_back(false);
        std::vector<std::size_t> stack{start};
        component[start] = label;
        while (!stack.empty()) {
            const std::size_t pore = stack.back();
            stack.pop_back();
            for (const Throat& throat : network.allThroats()) {
                const int a = poreIndex(network, throat.pore1.id);
                const int b = poreIndex(network, throat.pore2.id);
                for (const auto& [here, there, thereId] :
                     {std::tuple{a, b, throat.pore2.id}, std::tuple{b, a, throat.pore1.id}}) {
                    // A reservoir has index -1 and never matches here, so the search does not pass
                    // through one: two clusters that both touch the inlet stay separate.
                    if (here != static_cast<int>(pore)) {
                        continue;
                    }
                    // Pores are labelled when pushed, not when popped, so each enters the stack
                    // once even with parallel throats or a throat back to itself.
                    if (there >= 0 && component[static_cast<std::size_t>(there)] < 0) {
                        component[static_cast<std::size_t>(there)] = label;
                        stack.push_back(static_cast<std::size_t>(there));
                    }
                    touchesInlet[static_cast<std::size_t>(label)]
                        = touchesInlet[static_cast<std::size_t>(label)] || thereId == -1;
                    touchesOutlet[static_cast<std::size_t>(label)]
                        = touchesOutlet[static_cast<std::size_t>(label)] || thereId == 0;
                }
            }
        }
    }
    std::vector<bool> spans(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto label = static_cast<std::size_t>(component[k]);
        spans[k] = touchesInlet[label] && touchesOutlet[label];
    }
    return spans;
}

// Inlet flux of the potential solved densely (LDLT) over the flowing pores.
double denseFlux(const Network& network, const std::vector<bool>& spans, const std::vector<double>& conductance)
{
    // Rows are numbered over the spanning pores only. A cluster without any reservoir would have
    // no fixed potential and make the matrix singular.
    std::vector<int> unknown(spans.size(), -1);
    int n = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (spans[k]) {
            unknown[k] = n++;
        }
    }
    Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd rightSide = Eigen::VectorXd::Zero(n);
    auto unknownOf
        = [&](int id) { return poreIndex(network, id) >= 0 ? unknown[static_cast<std::size_t>(id - 1)] : -1; };
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const int a = unknownOf(network.throatLinks[t].pore1);
        const int b = unknownOf(network.throatLinks[t].pore2);
        const double g = conductance[t];
        // A throat from a pore to itself adds g twice to the diagonal and takes it off twice, so
        // it carries nothing.
        if (a >= 0 && b >= 0) {
            matrix(a, a) += g;
            matrix(b, b) += g;
            matrix(a, b) -= g;
            matrix(b, a) -= g;
        }
        for (const auto& [pore, otherId] :
             {std::pair{a, network.throatLinks[t].pore2}, std::pair{b, network.throatLinks[t].pore1}}) {
            // A reservoir's potential is known, so its term moves to the right side: g·1 for the
            // inlet, g·0 for the outlet. A pore with g = 2 to the inlet and g = 1 to the outlet
            // gives 3p = 2, so p = 2/3 and the flux is 2·(1 − 2/3) = 2/3, as for the two in
            // series.
            if (pore >= 0 && (otherId == -1 || otherId == 0)) {
                matrix(pore, pore) += g;
                rightSide(pore) += otherId == -1 ? g : 0.0;
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        // A pore whose throats all conduct nothing leaves an empty row; a 1 on the diagonal keeps
        // the system solvable and gives it potential 0.
        if (matrix(k, k) == 0.0) {
            matrix(k, k) = 1.0;
        }
    }
    const Eigen::VectorXd potential = matrix.ldlt().solve(rightSide);
    double flux = 0.0;
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const Throat throat = network.throat(t);
        const int a = unknownOf(throat.pore1.id);
        const int b = unknownOf(throat.pore2.id);
        if (throat.pore1.id == -1 && b >= 0) {
            flux += conductance[t] * (1.0 - potential(b));
        } else if (throat.pore2.id == -1 && a >= 0) {
            // A throat joining the two reservoirs directly has the full drop of 1 across it and
            // belongs to no pore, so it is added apart from the solve.
            flux += conductance[t] * (1.0 - potential(a));
        } else if ((throat.pore1.id == -1 && throat.pore2.id == 0) || (throat.pore1.id == 0 && throat.pore2.id == -1)) {
            flux += conductance[t];
        }
    }
    return flux;
}

TEST(FlowDenseCheck, SparseSolveMatchesADenseDirectSolve)
{
    MersenneTwister random;
    // The fixed seed gives the same 60 networks on every run, which the bounds on flowingNetworks
    // at the end rely on.
    random.seedWithWord(5u);
    const FlowOptions options{0.5, 2.0};
    int flowingNetworks = 0;
    for (int k = 0; k < 60; ++k) {
        const Network network = randomNetwork(random, k % 2 == 1);
        const std::vector<bool> spans = spanningPores(network);
        std::vector<double> hydraulic;
        std::vector<double> electrical;
        for (const Throat& throat : network.allThroats()) {
            // A reservoir end keeps a default piece, since there is no pore to take a size or clay
            // from.
            auto side = [&](const ThroatEnd& end) {
                ConduitPiece piece;
                if (end.id >= 1) {
                    const Pore& pore = network.pores[static_cast<std::size_t>(end.id - 1)];
                    piece = {end.length, elementConductance(pore.radius, pore.shapeFactor, options), pore.clayVolume};
                }
                return piece;
            };
            const ConduitPiece piece{throat.length, elementConductance(throat.radius, throat.shapeFactor, options),
                                     throat.clayVolume};
            const ConduitConductance conduit
                = conduitConductance(piece, side(throat.pore1), side(throat.pore2), options);
            // Pushed in throat order, because denseFlux reads conductance[t] for throat t.
            hydraulic.push_back(conduit.hydraulic);
            electrical.push_back(conduit.electrical);
        }
        const double flux = denseFlux(network, spans, hydraulic);
        const double current = denseFlux(network, spans, electrical);
        const FlowResult result = computeFlow(network, options);
        EXPECT_EQ(result.flowingPores, std::count(spans.begin(), spans.end(), true)) << "network " << k;
        EXPECT_EQ(result.flows, flux > 0.0) << "network " << k;
        // Without flow the reference flux is zero and the ratios below could not be formed.
        if (!result.flows) {
            continue;
        }
        ++flowingNetworks;
        EXPECT_NEAR(result.pressure.flux / flux, 1.0, 1e-9) << "network " << k;
        EXPECT_NEAR(result.voltage.flux / current, 1.0, 1e-9) << "network " << k;
        // Length 1e-3 and cross-section 6e-4 × 4e-4 repeat the box set in randomNetwork and must
        // change with it.
        EXPECT_NEAR(result.permeability / (flux * 1e-3 / (6e-4 * 4e-4)), 1.0, 1e-9) << "network " << k;
        EXPECT_NEAR(result.formationFactor / (6e-4 * 4e-4 / (0.5 * current * 1e-3)), 1.0, 1e-9) << "network " << k;
    }
    // Guards against a test that passes by skipping: enough networks must flow, and at least one
    // must not, so that both outcomes are compared.
    EXPECT_GT(flowingNetworks, 20);
    EXPECT_LT(flowingNetworks, 60) << "some networks should have no spanning cluster";
}

} // namespace
} // namespace eqnet

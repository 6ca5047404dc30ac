// Figures of four-file networks, one line each, for the table of
// bench/representative.sh. Usage: eqnet-bench-representative [--no-flow] PREFIX...
// Prints per network: "PREFIX pores P throats T boundary B K_mD K F F
// porosity PHI coordination Z maxThroatRadius R far S hop H flowingPores N",
// where S is the share of interior throats whose pore centres lie more than
// twice their total length apart and H their mean centre distance over the
// mean pore spacing. K, F and porosity are those of eqnet flow (the same
// library call); --no-flow leaves them out (printed as 0).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "flow/Flow.h"
#include "format/NetworkReader.h"
#include "network/Connectivity.h"
#include "network/Network.h"

namespace {

double meanCoordination(const eqnet::Network& network)
{
    double sum = 0.0;
    for (int i = 0; i < network.numPores; ++i) {
        sum += network.pores[static_cast<std::size_t>(i)].coordinationNumber;
    }
    return network.numPores > 0 ? sum / network.numPores : 0.0;
}

// Share of interior throats whose centre distance exceeds twice the total
// length, and their mean centre distance over the mean pore spacing.
struct Hops {
    double farShare = 0.0;
    double meanDistance = 0.0;
};

Hops hops(const eqnet::Network& network)
{
    std::size_t interior = 0;
    std::size_t far = 0;
    double distanceSum = 0.0;
    for (const eqnet::Throat& throat : network.allThroats()) {
        if (eqnet::endKind(network, throat.pore1.id) != eqnet::EndKind::pore
            || eqnet::endKind(network, throat.pore2.id) != eqnet::EndKind::pore) {
            continue;
        }
        const eqnet::Pore& a = network.poreById(throat.pore1.id);
        const eqnet::Pore& b = network.poreById(throat.pore2.id);
        const double distance
            = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        ++interior;
        distanceSum += distance;
        if (distance > 2.0 * throat.totalLength) {
            ++far;
        }
    }
    if (interior == 0) {
        return {};
    }
    const double spacing = std::cbrt(network.lengthX * network.lengthY * network.lengthZ / network.numPores);
    return {static_cast<double>(far) / static_cast<double>(interior),
            distanceSum / static_cast<double>(interior) / spacing};
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool withFlow = !(argc > 1 && std::string(argv[1]) == "--no-flow");
    if (!withFlow) {
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: eqnet-bench-representative [--no-flow] PREFIX...\n");
        return 2;
    }
    for (int k = first; k < argc; ++k) {
        try {
            const eqnet::Network network = eqnet::readNetworkFiles(argv[k]);
            const eqnet::FlowResult flow = withFlow ? eqnet::computeFlow(network) : eqnet::FlowResult{};
            const Hops hopFigures = hops(network);
            double maxRadius = 0.0;
            for (const eqnet::Throat& throat : network.allThroats()) {
                maxRadius = std::max(maxRadius, throat.radius);
            }
            std::printf("%s pores %d throats %zu boundary %zu K_mD %.6g F %.6g porosity %.6g coordination %.6g "
                        "maxThroatRadius %.4g far %.4g hop %.4g flowingPores %lld\n",
                        argv[k], network.numPores, network.throatCount(),
                        network.inletPores.size() + network.outletPores.size(), flow.permeabilityMilliDarcy,
                        flow.formationFactor, flow.porosity, meanCoordination(network), maxRadius, hopFigures.farShare,
                        hopFigures.meanDistance, static_cast<long long>(flow.flowingPores));
            std::fflush(stdout);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", argv[k], error.what());
            return 1;
        }
    }
    return 0;
}

#include "flow/FlowingCluster.h"

#include "network/Connectivity.h"

namespace eqnet {

FlowingCluster findFlowingCluster(const Network& network)
{
    FlowingCluster flowing;
    {
        const Clusters clusters = findClusters(network);
        flowing.unknownOfPore.assign(clusters.ofPore.size(), -1);
        for (std::size_t k = 0; k < clusters.ofPore.size(); ++k) {
            if (clusters.spans(clusters.ofPore[k])) {
                flowing.unknownOfPore[k] = flowing.unknowns++;
            }
        }
    }
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(flowing.unknownOfPore.size()) - flowing.flowingPores;

    auto flowingEnd = [&](int id) {
        const EndKind kind = endKind(network, id);
        return kind == EndKind::pore && flowing.unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
    };
    for (const Throat& throat : network.throats) {
        const EndKind kind1 = endKind(network, throat.pore1.id);
        const EndKind kind2 = endKind(network, throat.pore2.id);
        const bool betweenReservoirs = (kind1 == EndKind::inlet && kind2 == EndKind::outlet)
                                       || (kind1 == EndKind::outlet && kind2 == EndKind::inlet);
        if (betweenReservoirs || flowingEnd(throat.pore1.id) || flowingEnd(throat.pore2.id)) {
            ++flowing.flowingThroats;
        } else {
            ++flowing.leftOutThroats;
        }
    }
    return flowing;
}

} // namespace eqnet

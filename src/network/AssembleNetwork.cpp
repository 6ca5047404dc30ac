/*
 * Builds the network in three passes: one over the pores, one over the throats, then the pores
 * again. The throat pass counts coordination and marks reservoir contact on the pores themselves,
 * and the last pass copies those results into lists, so it has to follow the whole throat pass. A
 * bad throat end throws, and the caller then gets no network.
 */
#include "network/AssembleNetwork.h"

#include <string>

#include "base/RunError.h"
#include "network/Connectivity.h"

namespace eqnet {

Network assembleNetwork(double lengthX, double lengthY, double lengthZ, std::vector<Pore> pores,
                        const std::vector<Throat>& throats)
{
    Network network;
    network.lengthX = lengthX;
    network.lengthY = lengthY;
    network.lengthZ = lengthZ;
    network.numPores = static_cast<int>(pores.size());
    network.pores = std::move(pores);
    // Overwrites whatever the caller left in these fields, because the throat pass counts up from
    // zero.
    for (std::size_t k = 0; k < network.pores.size(); ++k) {
        Pore& pore = network.pores[k];
        pore.id = static_cast<int>(k) + 1;
        pore.coordinationNumber = 0;
        pore.isInlet = pore.isOutlet = 0;
    }
    for (const Throat& throat : throats) {
        const int throatId = static_cast<int>(network.throatCount()) + 1;
        // Each throat is seen from both ends: for 3 and -1, the first turn adds one to pore 3's
        // coordination and the second marks pore 3 as inlet. A throat from a pore to itself adds
        // two.
        for (const auto& [end, other] :
             {std::pair{throat.pore1.id, throat.pore2.id}, std::pair{throat.pore2.id, throat.pore1.id}}) {
            const EndKind kind = endKind(network, end);
            // A reservoir end needs a pore opposite, so -1 with 0 is refused.
            if (kind == EndKind::none || (kind != EndKind::pore && endKind(network, other) != EndKind::pore)) {
                throw RunError("throat " + std::to_string(throatId) + " joins " + std::to_string(throat.pore1.id)
                               + " and " + std::to_string(throat.pore2.id) + "; expected two pores (1 to "
                               + std::to_string(network.numPores)
                               + "), or a pore and a reservoir (-1 inlet, 0 outlet)");
            }
            if (kind != EndKind::pore) {
                Pore& pore = network.poreById(other);
                (kind == EndKind::inlet ? pore.isInlet : pore.isOutlet) = 1;
            } else {
                ++network.poreById(end).coordinationNumber;
            }
        }
        network.addThroat(throat);
    }
    for (const Pore& pore : network.pores) {
        network.achievedCoordination.push_back(pore.coordinationNumber);
        if (pore.isInlet != 0) {
            network.inletPores.push_back(pore.id);
        }
        if (pore.isOutlet != 0) {
            network.outletPores.push_back(pore.id);
        }
    }
    network.listPoreThroats();
    return network;
}

} // namespace eqnet

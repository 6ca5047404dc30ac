#include <algorithm>
#include <string>

#include "network/Network.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Larger coordination numbers than this are rare; their lists grow as needed.
constexpr int maxReservedConnections = 32;

} // namespace

void Network::placePores(MersenneTwister& generator, PhaseObserver& observer)
{
    pores.reserve(static_cast<std::size_t>(numPores) + 2);
    for (int i = 0; i < numPores; ++i) {
        const PoreDataRow& row = poreData[static_cast<std::size_t>(i)];
        Pore pore;
        pore.id = i + 1;
        pore.x = generator.nextUnit(lengthX);
        pore.y = generator.nextUnit(lengthY);
        pore.z = generator.nextUnit(lengthZ);
        pore.radius = row.radius;
        pore.coordinationNumber = row.coordinationNumber;
        pore.freeConnections = row.coordinationNumber;
        pore.shapeFactor = row.shapeFactor;
        pore.length = row.length;
        pore.volume = row.volume;
        pore.sizeKey = (pore.radius - sizeKeyRadiusOffset) * sizeKeyScale;
        pore.clayVolume = clayVolumeOf(pore.volume);
        // A pore gets at most its coordination number of throats (one more
        // only when that is 0 and it lies in a slab): room for them now
        // saves regrowing the lists one throat at a time.
        const auto room = static_cast<std::size_t>(std::clamp(row.coordinationNumber, 0, maxReservedConnections));
        pore.neighbourIds.reserve(room);
        pore.throatIds.reserve(room);
        pores.push_back(std::move(pore));
    }

    std::int64_t coordinationSum = 0;
    for (int i = 0; i < numPores; ++i) {
        Pore& pore = pores[static_cast<std::size_t>(i)];
        coordinationSum += pore.coordinationNumber;
        if (pore.x < boundaryWidth) {
            pore.isInlet = 1;
            inletPores.push_back(pore.id);
        }
        if (lengthX - boundaryWidth < pore.x) {
            pore.isOutlet = 1;
            outletPores.push_back(pore.id);
        }
    }

    // The reservoirs: of these records only the radius is ever read.
    for (const int reservoirId : {inletReservoirId(), outletReservoirId()}) {
        Pore reservoir;
        reservoir.id = reservoirId;
        reservoir.radius = reservoirRadius;
        pores.push_back(std::move(reservoir));
    }

    const auto inletCount = static_cast<int>(inletPores.size());
    const auto outletCount = static_cast<int>(outletPores.size());
    throats.reserve(static_cast<std::size_t>(inletCount + outletCount));
    throatKeys.reserve(static_cast<std::size_t>(inletCount + outletCount));

    auto addBoundaryThroat = [this](Pore& pore, int throatId, int reservoirCode, bool inlet) {
        pore.freeConnections = wrappingSubtract(pore.coordinationNumber, 1);
        pore.neighbourIds.push_back(reservoirCode);
        pore.throatIds.push_back(throatId);
        Throat throat;
        throat.id = throatId;
        throat.sizeKey = pore.sizeKey;
        if (inlet) {
            throat.pore1 = {inletReservoirId(), reservoirSideLength};
            throat.pore2 = {pore.id, pore.length};
        } else {
            throat.pore1 = {pore.id, pore.length};
            throat.pore2 = {outletReservoirId(), reservoirSideLength};
        }
        throatKeys.push_back(throat.sizeKey);
        throats.push_back(throat);
    };
    for (int j = 0; j < inletCount; ++j) {
        addBoundaryThroat(poreById(inletPores[static_cast<std::size_t>(j)]), j + 1, -1, true);
    }
    for (int k = 0; k < outletCount; ++k) {
        addBoundaryThroat(poreById(outletPores[static_cast<std::size_t>(k)]), inletCount + k + 1, 0, false);
    }

    // B + (sum - B) / 2, truncating toward zero; 64-bit so no sum can overflow.
    const std::int64_t boundaryThroats = inletCount + outletCount;
    expectedThroats = boundaryThroats + (coordinationSum - boundaryThroats) / 2;

    observer.boundaryPoresFound(inletPores.size(), outletPores.size());
}

} // namespace eqnet

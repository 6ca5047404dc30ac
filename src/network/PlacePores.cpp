#include <algorithm>
#include <string>

#include "network/Network.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Larger coordination numbers than this are rare; their lists grow as needed.
constexpr int maxReservedConnections = 32;

// Pore `id` with the properties of its row, at a random point of the box
// (x, y, then z drawn).
Pore poreFromRow(const PoreDataRow& row, int id, const Network& network, MersenneTwister& generator)
{
    Pore pore;
    pore.id = id;
    pore.x = generator.nextUnit(network.lengthX);
    pore.y = generator.nextUnit(network.lengthY);
    pore.z = generator.nextUnit(network.lengthZ);
    pore.radius = row.radius;
    pore.coordinationNumber = row.coordinationNumber;
    pore.freeConnections = row.coordinationNumber;
    pore.shapeFactor = row.shapeFactor;
    pore.length = row.length;
    pore.volume = row.volume;
    pore.sizeKey = (pore.radius - sizeKeyRadiusOffset) * sizeKeyScale;
    pore.clayVolume = clayVolumeOf(pore.volume);
    // A pore gets at most its coordination number of throats (one more only
    // when that is 0 and it lies in a slab): room for them now saves
    // regrowing the lists one throat at a time.
    const auto room = static_cast<std::size_t>(std::clamp(row.coordinationNumber, 0, maxReservedConnections));
    pore.neighbourIds.reserve(room);
    pore.throatIds.reserve(room);
    return pore;
}

// Flags the pores in the inlet and the outlet slab and lists them; returns
// the sum of all coordination numbers, 64-bit so that no sum can overflow.
std::int64_t markSlabPores(Network& network)
{
    std::int64_t coordinationSum = 0;
    for (int i = 0; i < network.numPores; ++i) {
        Pore& pore = network.pores[static_cast<std::size_t>(i)];
        coordinationSum += pore.coordinationNumber;
        if (pore.x < network.boundaryWidth) {
            pore.isInlet = 1;
            network.inletPores.push_back(pore.id);
        }
        if (network.lengthX - network.boundaryWidth < pore.x) {
            pore.isOutlet = 1;
            network.outletPores.push_back(pore.id);
        }
    }
    return coordinationSum;
}

// The reservoirs: of these records only the radius is ever read.
void addReservoirs(Network& network)
{
    for (const int reservoirId : {network.inletReservoirId(), network.outletReservoirId()}) {
        Pore reservoir;
        reservoir.id = reservoirId;
        reservoir.radius = reservoirRadius;
        network.pores.push_back(std::move(reservoir));
    }
}

// Throat `throatId` from the inlet reservoir to `pore`, or from `pore` to
// the outlet reservoir; it takes the pore's size key.
void addBoundaryThroat(Network& network, Pore& pore, int throatId, bool inlet)
{
    pore.freeConnections = wrappingSubtract(pore.coordinationNumber, 1);
    pore.neighbourIds.push_back(inlet ? -1 : 0);
    pore.throatIds.push_back(throatId);
    Throat throat;
    throat.id = throatId;
    throat.sizeKey = pore.sizeKey;
    if (inlet) {
        throat.pore1 = {network.inletReservoirId(), reservoirSideLength};
        throat.pore2 = {pore.id, pore.length};
    } else {
        throat.pore1 = {pore.id, pore.length};
        throat.pore2 = {network.outletReservoirId(), reservoirSideLength};
    }
    network.throatKeys.push_back(throat.sizeKey);
    network.throats.push_back(throat);
}

// One throat per slab pore: the inlet pores' first, then the outlet pores'.
void addBoundaryThroats(Network& network)
{
    const auto inletCount = static_cast<int>(network.inletPores.size());
    const auto outletCount = static_cast<int>(network.outletPores.size());
    network.throats.reserve(static_cast<std::size_t>(inletCount + outletCount));
    network.throatKeys.reserve(static_cast<std::size_t>(inletCount + outletCount));
    for (int j = 0; j < inletCount; ++j) {
        addBoundaryThroat(network, network.poreById(network.inletPores[static_cast<std::size_t>(j)]), j + 1, true);
    }
    for (int k = 0; k < outletCount; ++k) {
        addBoundaryThroat(network, network.poreById(network.outletPores[static_cast<std::size_t>(k)]),
                          inletCount + k + 1, false);
    }
}

} // namespace

void Network::placePores(MersenneTwister& generator, PhaseObserver& observer)
{
    pores.reserve(static_cast<std::size_t>(numPores) + 2);
    for (int i = 0; i < numPores; ++i) {
        pores.push_back(poreFromRow(poreData[static_cast<std::size_t>(i)], i + 1, *this, generator));
    }
    const std::int64_t coordinationSum = markSlabPores(*this);
    addReservoirs(*this);
    addBoundaryThroats(*this);

    // B + (sum - B) / 2, truncating toward zero.
    const auto boundaryThroats = static_cast<std::int64_t>(inletPores.size() + outletPores.size());
    expectedThroats = boundaryThroats + (coordinationSum - boundaryThroats) / 2;

    observer.boundaryPoresFound(inletPores.size(), outletPores.size());
}

} // namespace eqnet

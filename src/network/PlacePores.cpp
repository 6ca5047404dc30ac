#include <algorithm>
#include <string>

#include "base/LargeArrays.h"
#include "base/ReleaseMemory.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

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
    pore.clayVolume = clayVolumeOf(pore.volume);
    return pore;
}

// Flags the pores in the inlet and the outlet slab and lists them; returns
// the sum of all coordination numbers, 64-bit so that no sum can overflow.
std::int64_t markSlabPores(NetworkGenerator& network)
{
    std::int64_t coordinationSum = 0;
    for (int i = 0; i < network.numPores; ++i) {
        Pore& pore = network.pores[static_cast<std::size_t>(i)];
        coordinationSum += pore.coordinationNumber;
        const double width = network.slabWidthOf(pore);
        if (pore.x < width) {
            pore.isInlet = 1;
            network.inletPores.push_back(pore.id);
        }
        if (network.lengthX - width < pore.x) {
            pore.isOutlet = 1;
            network.outletPores.push_back(pore.id);
        }
    }
    return coordinationSum;
}

// The reservoirs: of these records only the radius is ever read.
void addReservoirs(NetworkGenerator& network)
{
    for (const int reservoirId : {network.inletReservoirId(), network.outletReservoirId()}) {
        Pore reservoir;
        reservoir.id = reservoirId;
        reservoir.radius = network.reservoirPoreRadius;
        network.pores.push_back(std::move(reservoir));
    }
}

// The throat from the inlet reservoir to `pore`, or from `pore` to the
// outlet reservoir; it takes the pore's size key.
void addBoundaryThroat(NetworkGenerator& network, Pore& pore, bool inlet)
{
    pore.freeConnections = detail::wrappingSubtract(pore.coordinationNumber, 1);
    ThroatLink link;
    if (inlet) {
        link.pore1 = network.inletReservoirId();
        link.pore2 = pore.id;
    } else {
        link.pore1 = pore.id;
        link.pore2 = network.outletReservoirId();
    }
    network.sizeKeysByThroat.push_back(sizeKeyOf(pore));
    network.throatLinks.push_back(link);
}

// One throat per slab pore: the inlet pores' first, then the outlet pores'.
void addBoundaryThroats(NetworkGenerator& network)
{
    const std::size_t count = network.inletPores.size() + network.outletPores.size();
    network.throatLinks.reserve(count);
    network.sizeKeysByThroat.reserve(count);
    for (const int id : network.inletPores) {
        addBoundaryThroat(network, network.poreById(id), true);
    }
    for (const int id : network.outletPores) {
        addBoundaryThroat(network, network.poreById(id), false);
    }
}

} // namespace

void NetworkGenerator::placePores(MersenneTwister& generator, PhaseObserver& observer, int threads)
{
    reserveLarge(pores, static_cast<std::size_t>(numPores) + 2);
    populateOnThreads(pores.data(), pores.capacity() * sizeof(Pore), threads);
    for (int i = 0; i < numPores; ++i) {
        pores.push_back(poreFromRow(poreData[static_cast<std::size_t>(i)], i + 1, *this, generator));
    }
    if (model.sizesBySpacing) {
        arrangeSizesBySpacing();
    }
    const std::int64_t coordinationSum = markSlabPores(*this);
    addReservoirs(*this);
    addBoundaryThroats(*this);

    // B + (sum - B) / 2, truncating toward zero.
    const auto boundaryThroats = static_cast<std::int64_t>(inletPores.size() + outletPores.size());
    expectedThroats = boundaryThroats + (coordinationSum - boundaryThroats) / 2;

    // The pore table is of no more use: every pore holds its row.
    releaseMemory(poreData);
    observer.boundaryPoresFound(inletPores.size(), outletPores.size());
}

} // namespace eqnet

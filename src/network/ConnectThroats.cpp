#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "network/Network.h"
#include "network/OpenPoreIndex.h"

namespace eqnet {

void Network::connectThroats(PhaseObserver& observer)
{
    makeInteriorThroats(observer);
    finishConnection(observer);
}

void Network::makeInteriorThroats(PhaseObserver& observer)
{
    // During pore i's turn only pores after i with a free connection can be
    // accepted, a neighbour's free connections change only when i joins it,
    // and once i is full nothing more is accepted. So the candidates are
    // taken nearest first from an index of exactly those open pores, and the
    // walk stops when pore i is full: the same throats as comparing every
    // pair, in the same order, for work close to what is accepted.
    const double searchRadius = connectionRadius();
    int nextThroatId = static_cast<int>(throats.size()) + 1;

    std::vector<std::uint8_t> open(static_cast<std::size_t>(std::max(numPores, 0)));
    for (std::size_t k = 0; k < open.size(); ++k) {
        open[k] = pores[k].freeConnections >= 1 ? 1 : 0;
    }
    OpenPoreIndex index(pores, numPores, open);
    open = {};

    // Every interior throat uses two free connections, so half their sum
    // bounds the count; reserving it avoids regrowing the largest tables
    // (capped, for coordination numbers far beyond what can be made).
    std::int64_t freeSum = 0;
    for (int i = 0; i < numPores; ++i) {
        freeSum += std::max(pores[static_cast<std::size_t>(i)].freeConnections, 0);
    }
    const std::int64_t cap = 64 * static_cast<std::int64_t>(numPores) + 1024;
    const auto reserveFor = static_cast<std::size_t>(static_cast<std::int64_t>(throats.size()) + std::min(freeSum / 2, cap));
    throats.reserve(reserveFor);
    throatKeys.reserve(reserveFor);

    // Candidates come in batches of the nearest few open pores after the
    // last one tried: a pore is usually full within its first batch. Batches
    // grow when one was not enough, up to a bound that keeps each one cheap
    // even for coordination numbers in the thousands.
    constexpr std::size_t batchSlack = 2;
    constexpr std::size_t firstBatchLimit = 64;
    constexpr std::size_t batchLimit = 1024;
    std::vector<NeighbourCandidate> batch;
    const PhaseProgress progress(observer, "connecting throats", static_cast<std::size_t>(std::max(numPores, 0)));
    for (int i = 0; i < numPores; ++i) {
        progress.at(static_cast<std::size_t>(i));
        Pore& pore = pores[static_cast<std::size_t>(i)];
        index.close(i);
        NeighbourCandidate after{-INFINITY, 0};
        std::size_t batchSize =
            std::min(static_cast<std::size_t>(std::max(pore.freeConnections, 0)) + batchSlack, firstBatchLimit);
        while (pore.freeConnections >= 1) {
            index.nearestAfter(i, searchRadius, after, batchSize, batch);
            for (const NeighbourCandidate& candidate : batch) {
                if (pore.freeConnections < 1) {
                    break;
                }
                Pore& neighbour = poreById(candidate.poreId);
                const double gap = (candidate.distance - pore.radius) - neighbour.radius;
                if (!(gap >= 0.0)) {
                    continue;
                }
                joinPores(pore, neighbour, nextThroatId++);
                if (neighbour.freeConnections < 1) {
                    index.close(candidate.poreId - 1);
                }
            }
            if (batch.size() < batchSize) {
                break; // no open pore left within the radius
            }
            after = batch.back();
            batchSize = std::min(2 * batchSize, batchLimit);
        }
    }
    progress.finished();
}

void Network::joinPores(Pore& pore, Pore& neighbour, int throatId)
{
    Throat throat;
    throat.id = throatId;
    throat.pore1 = {pore.id, pore.length};
    throat.pore2 = {neighbour.id, neighbour.length};
    --neighbour.freeConnections;
    throat.sizeKey = (neighbour.sizeKey + pore.sizeKey) * 0.5;
    throatKeys.push_back(throat.sizeKey);
    pore.neighbourIds.push_back(neighbour.id);
    pore.throatIds.push_back(throat.id);
    neighbour.neighbourIds.push_back(pore.id);
    neighbour.throatIds.push_back(throat.id);
    throats.push_back(throat);
    --pore.freeConnections;
}

double unconnectedThroatPercentage(const Network& network)
{
    // Integer difference and product (64-bit, so they cannot overflow), then a
    // double division.
    if (network.expectedThroats == 0) {
        return 0.0;
    }
    const auto madeThroats = static_cast<std::int64_t>(network.throats.size());
    return static_cast<double>((network.expectedThroats - madeThroats) * 100)
           / static_cast<double>(network.expectedThroats);
}

void Network::finishConnection(PhaseObserver& observer)
{
    observer.throatsConnected(throats.size(), unconnectedThroatPercentage(*this));

    achievedCoordination.reserve(static_cast<std::size_t>(numPores));
    for (int i = 0; i < numPores; ++i) {
        const Pore& pore = pores[static_cast<std::size_t>(i)];
        achievedCoordination.push_back(wrappingSubtract(pore.coordinationNumber, pore.freeConnections));
    }
    std::sort(throatKeys.begin(), throatKeys.end(), keyLess);
}

} // namespace eqnet

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/ConnectionTurns.h"
#include "network/KeyRadixSort.h"
#include "network/NearestLaterPores.h"
#include "network/NetworkGenerator.h"
#include "network/PoreGrid.h"

namespace eqnet {

void NetworkGenerator::connectThroats(PhaseObserver& observer, int threads, bool sortKeys)
{
    makeInteriorThroats(observer, threads);
    finishConnection(observer, threads, sortKeys);
}

namespace {

// Work per chunk handed to a thread when throats are written out or pores
// read on several threads.
constexpr std::size_t throatsPerChunk = 1 << 15;
constexpr std::size_t poresPerChunk = 1 << 15;

std::vector<int> freeConnectionsOf(const std::vector<Pore>& pores, int count, int threads)
{
    std::vector<int> free;
    reserveLargeOnThreads(free, static_cast<std::size_t>(std::max(count, 0)), threads);
    free.resize(static_cast<std::size_t>(std::max(count, 0)));
    parallelFor(free.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            free[p] = pores[p].freeConnections;
        }
    });
    return free;
}

// Appends the throats in the order they were made, with the next ids, and
// their size keys, behind the throats made before (the boundary ones);
// the pores take their free connections after the turns.
void appendThroats(const std::vector<PoreJoin>& joins, const std::vector<int>& freeAfter, NetworkGenerator& network,
                   int threads)
{
    const std::size_t first = network.throatLinks.size();
    reserveLargeOnThreads(network.throatLinks, first + joins.size(), threads);
    reserveLargeOnThreads(network.sizeKeysByThroat, first + joins.size(), threads);
    network.throatLinks.resize(first + joins.size());
    network.sizeKeysByThroat.resize(first + joins.size());
    parallelFor(joins.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            ThroatLink& link = network.throatLinks[first + k];
            link.pore1 = joins[k].pore + 1;
            link.pore2 = joins[k].neighbour + 1;
            network.sizeKeysByThroat[first + k] = network.throatSizeKey(link);
        }
    });
    parallelFor(freeAfter.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            network.pores[p].freeConnections = freeAfter[p];
        }
    });
}

} // namespace

// The lists of nearest later pores are made on all threads; the turns, in
// id order, then mostly only read them and count free connections; the
// throats are written out on all threads at the end. The throats are those
// of comparing every pair, in the same order, for any number of threads.
void NetworkGenerator::makeInteriorThroats(PhaseObserver& observer, int threads)
{
    const double searchRadius = connectionRadius();
    const PhaseProgress progress(observer, "connecting throats", static_cast<std::size_t>(std::max(numPores, 0)));
    const auto reportTurn = [&progress](int position) { progress.at(static_cast<std::size_t>(position)); };
    std::vector<int> freeConnections = freeConnectionsOf(pores, numPores, threads);
    std::vector<PoreJoin> joins;
    {
        auto openAtStart = std::make_unique<PoreGrid>(pores, openPositions(pores, numPores, threads), threads);
        const NearestLaterPores lists(pores, numPores, searchRadius, *openAtStart, threads);
        joins = takeTurns(pores, numPores, searchRadius, lists, std::move(openAtStart), freeConnections, threads,
                          reportTurn);
    }
    appendThroats(joins, freeConnections, *this, threads);
    progress.finished();
}

void NetworkGenerator::joinPores(Pore& pore, Pore& neighbour)
{
    const ThroatLink link{pore.id, neighbour.id, ThroatLink::noRow};
    --neighbour.freeConnections;
    sizeKeysByThroat.push_back(throatSizeKey(link));
    throatLinks.push_back(link);
    --pore.freeConnections;
}

double unconnectedThroatPercentage(const NetworkGenerator& network)
{
    // Integer difference and product (64-bit, so they cannot overflow), then a
    // double division.
    if (network.expectedThroats == 0) {
        return 0.0;
    }
    const auto madeThroats = static_cast<std::int64_t>(network.throatCount());
    return static_cast<double>((network.expectedThroats - madeThroats) * 100)
        / static_cast<double>(network.expectedThroats);
}

void NetworkGenerator::finishConnection(PhaseObserver& observer, int threads, bool sortKeys)
{
    observer.throatsConnected(throatCount(), unconnectedThroatPercentage(*this));

    const std::size_t first = achievedCoordination.size();
    reserveLargeOnThreads(achievedCoordination, first + static_cast<std::size_t>(std::max(numPores, 0)), threads);
    achievedCoordination.resize(first + static_cast<std::size_t>(std::max(numPores, 0)));
    parallelFor(achievedCoordination.size() - first, poresPerChunk, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t p = begin; p < end; ++p) {
                        achievedCoordination[first + p]
                            = detail::wrappingSubtract(pores[p].coordinationNumber, pores[p].freeConnections);
                    }
                });
    if (!sortKeys) {
        sortedThroatSizeKeys.clear();
        return;
    }
    // Keys that keyLess leaves unordered are identical (no key is -0, and
    // every NaN key comes from inf - inf), but ordering them by their bits
    // as well makes the order unique, so it cannot depend on the threads.
    reserveLargeOnThreads(sortedThroatSizeKeys, sizeKeysByThroat.size(), threads);
    sortedThroatSizeKeys.assign(sizeKeysByThroat.begin(), sizeKeysByThroat.end());
    if (threads <= 1) {
        radixSortKeys(sortedThroatSizeKeys);
        return;
    }
    parallelSort(
        sortedThroatSizeKeys,
        [](double a, double b) {
            return detail::keyLess(a, b)
                || (!detail::keyLess(b, a) && std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b));
        },
        threads);
}

} // namespace eqnet

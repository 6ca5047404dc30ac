#include <algorithm>
#include <bit>
#include <cstdint>
#include <future>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "network/Network.h"
#include "base/Parallel.h"
#include "network/ConnectionTurns.h"
#include "network/NearestLaterPores.h"
#include "network/PoreGrid.h"

namespace eqnet {

void Network::connectThroats(PhaseObserver& observer, int threads)
{
    makeInteriorThroats(observer, threads);
    finishConnection(observer, threads);
}

namespace {

// Work per chunk handed to a thread when throats are written out or pores
// read on several threads.
constexpr std::size_t throatsPerChunk = 1 << 15;
constexpr std::size_t poresPerChunk = 1 << 15;

// Throats per pore the throat table is grown for ahead of the turns.
constexpr std::size_t likelyThroatsPerPore = 3;

std::vector<int> freeConnectionsOf(const std::vector<Pore>& pores, int count, int threads)
{
    std::vector<int> free(static_cast<std::size_t>(std::max(count, 0)));
    parallelFor(free.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            free[p] = pores[p].freeConnections;
        }
    });
    return free;
}

// Grows the throat table and the keys to about the size they will have, on
// another thread while the lists and the turns take the others (with more
// than one thread): at 10^6 pores that touches a few hundred megabytes, the
// longest step that could not be shared out otherwise. Every throat takes
// two free connections, which bounds their number; the bound is capped near
// what the statistics make, a few per pore.
std::future<void> growThroatTables(std::vector<Throat>& throats, std::vector<double>& throatKeys,
                                   const std::vector<int>& freeConnections, int threads)
{
    if (threads <= 1) {
        return {};
    }
    std::size_t freeSum = 0;
    for (const int free : freeConnections) {
        freeSum += static_cast<std::size_t>(std::max(free, 0));
    }
    const std::size_t likely = throats.size() + std::min(freeSum / 2, likelyThroatsPerPore * freeConnections.size());
    const auto grow = [&throats, &throatKeys, likely] {
        throats.resize(likely);
        throatKeys.resize(likely);
    };
    try {
        return std::async(std::launch::async, grow);
    } catch (const std::system_error&) {
        return {}; // no thread to be had: the table grows when it is filled
    }
}

// Appends the throats in the order they were made, with ids from first + 1,
// and their size keys, behind the first `first` throats and keys.
void appendThroats(const std::vector<PoreJoin>& joins, const std::vector<Pore>& pores, std::size_t first,
                   std::vector<Throat>& throats, std::vector<double>& throatKeys, int threads)
{
    throats.resize(first + joins.size());
    throatKeys.resize(first + joins.size());
    parallelFor(joins.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const Pore& pore = pores[static_cast<std::size_t>(joins[k].pore)];
            const Pore& neighbour = pores[static_cast<std::size_t>(joins[k].neighbour)];
            Throat& throat = throats[first + k];
            throat.id = static_cast<int>(first + k) + 1;
            throat.pore1 = {pore.id, pore.length};
            throat.pore2 = {neighbour.id, neighbour.length};
            throat.sizeKey = (neighbour.sizeKey + pore.sizeKey) * 0.5;
            throatKeys[first + k] = throat.sizeKey;
        }
    });
}

// Each pore's neighbour and throat lists take its new throats in throat
// order, which is the order in which the turns made them. Every thread
// reads all throats and fills the lists of its own stretch of pores.
void addToPoreLists(const std::vector<PoreJoin>& joins, std::size_t firstThroat, const std::vector<int>& freeAfter,
                    std::vector<Pore>& pores, int threads)
{
    const std::size_t count = freeAfter.size();
    const std::size_t chunks = 2 * static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t stretch = std::max<std::size_t>(1, (count + chunks - 1) / chunks);
    parallelFor(count, stretch, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            Pore& pore = pores[p];
            const auto added = static_cast<std::size_t>(pore.freeConnections - freeAfter[p]);
            pore.neighbourIds.reserve(pore.neighbourIds.size() + added);
            pore.throatIds.reserve(pore.throatIds.size() + added);
            pore.freeConnections = freeAfter[p];
        }
        const auto low = static_cast<std::int32_t>(begin);
        const auto high = static_cast<std::int32_t>(end);
        for (std::size_t k = 0; k < joins.size(); ++k) {
            const int throatId = static_cast<int>(firstThroat + k) + 1;
            const PoreJoin join = joins[k];
            if (join.pore >= low && join.pore < high) {
                Pore& pore = pores[static_cast<std::size_t>(join.pore)];
                pore.neighbourIds.push_back(join.neighbour + 1);
                pore.throatIds.push_back(throatId);
            }
            if (join.neighbour >= low && join.neighbour < high) {
                Pore& neighbour = pores[static_cast<std::size_t>(join.neighbour)];
                neighbour.neighbourIds.push_back(join.pore + 1);
                neighbour.throatIds.push_back(throatId);
            }
        }
    });
}

} // namespace

// The lists of nearest later pores are made on all threads; the turns, in
// id order, then mostly only read them and count free connections; the
// throats are written out on all threads at the end. The throats are those
// of comparing every pair, in the same order, for any number of threads.
void Network::makeInteriorThroats(PhaseObserver& observer, int threads)
{
    const double searchRadius = connectionRadius();
    const PhaseProgress progress(observer, "connecting throats", static_cast<std::size_t>(std::max(numPores, 0)));
    const auto reportTurn = [&progress](int position) { progress.at(static_cast<std::size_t>(position)); };
    std::vector<int> freeConnections = freeConnectionsOf(pores, numPores, threads);
    const std::size_t firstThroat = throats.size();
    std::future<void> grown = growThroatTables(throats, throatKeys, freeConnections, threads);
    std::vector<PoreJoin> joins;
    {
        auto openAtStart = std::make_unique<PoreGrid>(pores, openPositions(pores, numPores), threads);
        const NearestLaterPores lists(pores, numPores, searchRadius, *openAtStart, threads);
        joins = takeTurns(pores, numPores, searchRadius, lists, std::move(openAtStart), freeConnections, threads,
                          reportTurn);
    }
    if (grown.valid()) {
        grown.get();
    }
    appendThroats(joins, pores, firstThroat, throats, throatKeys, threads);
    addToPoreLists(joins, firstThroat, freeConnections, pores, threads);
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

void Network::finishConnection(PhaseObserver& observer, int threads)
{
    observer.throatsConnected(throats.size(), unconnectedThroatPercentage(*this));

    const std::size_t first = achievedCoordination.size();
    achievedCoordination.resize(first + static_cast<std::size_t>(std::max(numPores, 0)));
    parallelFor(achievedCoordination.size() - first, poresPerChunk, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t p = begin; p < end; ++p) {
                        achievedCoordination[first + p] =
                            wrappingSubtract(pores[p].coordinationNumber, pores[p].freeConnections);
                    }
                });
    // Keys that keyLess leaves unordered are identical (no key is -0, and
    // every NaN key comes from inf - inf), but ordering them by their bits
    // as well makes the order unique, so it cannot depend on the threads.
    parallelSort(throatKeys, [](double a, double b) {
        return keyLess(a, b) || (!keyLess(b, a) && std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b));
    }, threads);
}

} // namespace eqnet

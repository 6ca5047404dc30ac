#include "network/ConnectionTurns.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "network/NearestLaterPores.h"
#include "network/OpenPoreIndex.h"

namespace eqnet {

namespace {

// The exact search for turns whose list ran out: an index of the pores that
// were open after the current turn when it was built. Pores that close are
// dropped from it only when a turn meets them, so it may hold closed pores;
// the turn skips those, and the index is built anew once the pores still
// open are fewer than half of those it was built with.
class OpenPoresBeyondLists {
public:
    OpenPoresBeyondLists(const std::vector<Pore>& allPores, int poreCount, double radius, int threadCount)
        : pores(allPores), count(poreCount), searchRadius(radius), threads(threadCount)
    {
    }

    // The next `batchSize` pores for the turn at `position` after `after`,
    // as nearestAfter of OpenPoreIndex gives them, some perhaps closed.
    // `openLater` is the number of pores after `position` still open.
    void nextBatch(int position, const NeighbourCandidate& after, std::size_t batchSize,
                   const std::vector<int>& freeConnections, std::int64_t openLater,
                   std::vector<NeighbourCandidate>& batch)
    {
        ++batches;
        if (!index || indexedCount > 2 * openLater) {
            ++rebuilds;
            rebuild(position, freeConnections);
        }
        index->nearestAfter(pores[static_cast<std::size_t>(position)], searchRadius, after, batchSize, scratch, batch);
    }

    ~OpenPoresBeyondLists() { std::fprintf(stderr, "batches %ld rebuilds %ld\n", batches, rebuilds); }
    long batches = 0, rebuilds = 0;
    void drop(int position)
    {
        if (index) {
            index->close(position);
        }
    }

private:
    void rebuild(int position, const std::vector<int>& freeConnections)
    {
        std::vector<std::uint8_t> open(static_cast<std::size_t>(count));
        indexedCount = 0;
        for (auto p = static_cast<std::size_t>(position) + 1; p < open.size(); ++p) {
            open[p] = freeConnections[p] >= 1 ? 1 : 0;
            indexedCount += open[p];
        }
        index.reset();
        index = std::make_unique<OpenPoreIndex>(pores, count, open, threads);
    }

    const std::vector<Pore>& pores;
    const int count;
    const double searchRadius;
    const int threads;
    std::unique_ptr<OpenPoreIndex> index;
    std::int64_t indexedCount = 0;
    OpenPoreIndex::Scratch scratch;
};

// Fallback batches: the nearest few beyond the list, growing when one was
// not enough, up to a bound that keeps each one cheap even for coordination
// numbers in the thousands.
constexpr std::size_t batchSlack = 2;
constexpr std::size_t firstBatchLimit = 64;
constexpr std::size_t batchLimit = 1024;

class Turns {
public:
    Turns(const std::vector<Pore>& allPores, int poreCount, double searchRadius, const NearestLaterPores& nearest,
          std::vector<int>& free, int threads)
        : pores(allPores), lists(nearest), freeConnections(free), beyondLists(allPores, poreCount, searchRadius, threads)
    {
        for (int p = 0; p < poreCount; ++p) {
            openLater += freeOf(p) >= 1 ? 1 : 0;
        }
    }

    void take(int position)
    {
        if (freeOf(position) < 1) {
            return;
        }
        --openLater; // the pore is no longer after the turn
        for (const std::int32_t neighbour : lists.of(position)) {
            if (freeOf(neighbour) >= 1) {
                join(position, neighbour);
                if (freeOf(position) < 1) {
                    return;
                }
            }
        }
        if (!lists.complete(position)) {
            continueBeyondList(position);
        }
    }

    std::vector<PoreJoin> joins;

private:
    int& freeOf(int position) { return freeConnections[static_cast<std::size_t>(position)]; }

    void join(int position, int neighbour)
    {
        joins.push_back({position, neighbour});
        --freeOf(position);
        if (--freeOf(neighbour) == 0) {
            --openLater;
        }
    }

    // The turn goes on from the last listed pore with the exact search.
    void continueBeyondList(int position)
    {
        const Pore& pore = pores[static_cast<std::size_t>(position)];
        const Pore& last = pores[static_cast<std::size_t>(lists.of(position).back())];
        NeighbourCandidate after{centreDistance(pore, last), last.id};
        std::size_t batchSize = std::min(static_cast<std::size_t>(freeOf(position)) + batchSlack, firstBatchLimit);
        while (true) {
            beyondLists.nextBatch(position, after, batchSize, freeConnections, openLater, batch);
            for (const NeighbourCandidate& candidate : batch) {
                const int neighbour = candidate.poreId - 1;
                if (freeOf(neighbour) >= 1) {
                    join(position, neighbour);
                }
                if (freeOf(neighbour) < 1) {
                    beyondLists.drop(neighbour);
                }
                if (freeOf(position) < 1) {
                    beyondLists.drop(position);
                    return;
                }
            }
            if (batch.size() < batchSize) {
                beyondLists.drop(position);
                return; // no open pore left within the radius
            }
            after = batch.back();
            batchSize = std::min(2 * batchSize, batchLimit);
        }
    }

    const std::vector<Pore>& pores;
    const NearestLaterPores& lists;
    std::vector<int>& freeConnections;
    OpenPoresBeyondLists beyondLists;
    std::int64_t openLater = 0; // pores after the current turn with a free connection
    std::vector<NeighbourCandidate> batch;
};

} // namespace

std::vector<PoreJoin> takeTurns(const std::vector<Pore>& pores, int count, double searchRadius,
                                const NearestLaterPores& lists, std::vector<int>& freeConnections, int threads,
                                const std::function<void(int position)>& beforeTurn)
{
    Turns turns(pores, count, searchRadius, lists, freeConnections, threads);
    for (int position = 0; position < count; ++position) {
        beforeTurn(position);
        turns.take(position);
    }
    return std::move(turns.joins);
}

} // namespace eqnet

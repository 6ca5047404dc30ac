#include "network/ConnectionTurns.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <span>
#include <system_error>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "network/NearestLaterPores.h"
#include "network/PoreGrid.h"

namespace eqnet {

namespace {

// Pores per chunk when the counts are copied on threads.
constexpr std::size_t poresPerChunk = 1 << 16;

// The free connections of the pores during the turns, one byte each: the
// turns read them all over the table, and at 10^7 pores one byte a pore
// stays in the cache where four did not. Counts of 255 or more read 255
// there, their exact value is kept beside; no count is lowered below 0, and
// a pore with none (or fewer) reads 0.
class FreeCounts {
public:
    static constexpr std::uint8_t saturated = 255;

    FreeCounts(const std::vector<int>& free, int threads)
    {
        reserveLargeOnThreads(bytes, free.size(), threads);
        bytes.resize(free.size());
        parallelFor(free.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p) {
                bytes[p] = static_cast<std::uint8_t>(std::clamp(free[p], 0, int{saturated}));
            }
        });
        for (std::size_t p = 0; p < free.size(); ++p) {
            if (bytes[p] == saturated) {
                large.push_back({static_cast<std::int32_t>(p), free[p]});
            }
        }
    }

    int size() const { return static_cast<int>(bytes.size()); }
    std::uint8_t* marks() { return bytes.data(); }
    const std::uint8_t* marks() const { return bytes.data(); }
    bool open(int position) const { return bytes[static_cast<std::size_t>(position)] != 0; }
    int of(int position) const
    {
        const std::uint8_t count = bytes[static_cast<std::size_t>(position)];
        return count == saturated ? largeOf(position) : count;
    }

    // Lowers an open pore's count by one; true when none is left.
    bool lower(int position)
    {
        std::uint8_t& count = bytes[static_cast<std::size_t>(position)];
        if (count == saturated) {
            lowerLarge(position);
            return false;
        }
        return --count == 0;
    }

    // For a count that reads `saturated`.
    void lowerLarge(int position)
    {
        int& count = largeOf(position);
        --count;
        bytes[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(std::min(count, int{saturated}));
    }

    // A count no larger than the pore's count at the start, and not negative.
    void set(int position, int count)
    {
        if (count >= saturated) {
            largeOf(position) = count;
        }
        bytes[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(std::min(count, int{saturated}));
    }

    // The counts of all pores, those that had none at the start as they were.
    void copyTo(std::vector<int>& free, const std::vector<Pore>& pores, int threads) const
    {
        reserveLargeOnThreads(free, bytes.size(), threads);
        free.resize(bytes.size());
        parallelFor(free.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p) {
                const int atStart = pores[p].freeConnections;
                free[p] = atStart < 1 ? atStart : of(static_cast<int>(p));
            }
        });
    }

private:
    int& largeOf(int position)
    {
        return std::lower_bound(large.begin(), large.end(), position,
                                [](const auto& entry, int p) { return entry.first < p; })
            ->second;
    }
    int largeOf(int position) const { return const_cast<FreeCounts*>(this)->largeOf(position); }

    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::int32_t, int>> large; // by position
};

// The exact search for turns whose list ran out: a grid of the pores that
// were open after some earlier turn. Pores only close, so such a grid holds
// every pore still open after the current turn; the search skips those that
// have closed since. Once the pores still open are fewer than half of those
// it holds, a grid of just the open ones is made, on the other threads
// while the turns go on with the old one, which stays exact meanwhile.
class OpenPoresBeyondLists {
public:
    OpenPoresBeyondLists(const std::vector<Pore>& allPores, double radius, std::unique_ptr<PoreGrid> openAtStart,
                         int threadCount)
        : pores(allPores), searchRadius(radius), threads(threadCount), grid(std::move(openAtStart)),
          held(grid ? static_cast<std::int64_t>(grid->size()) : 0)
    {
    }

    // The next `batchSize` open pores for the turn at `position` after
    // `after`, as nearestAfter of PoreGrid gives them. `openLater` is the
    // number of pores after `position` still open.
    void nextBatch(int position, const NeighbourCandidate& after, std::size_t batchSize,
                   const FreeCounts& freeConnections, std::int64_t openLater, std::vector<NeighbourCandidate>& batch)
    {
        prepare(position, freeConnections, openLater);
        grid->nearestAfter(pores[static_cast<std::size_t>(position)], searchRadius, after, batchSize, batch,
                           freeConnections.marks());
    }

    // Makes sure of a grid that holds every pore after `position` still
    // open, and starts a smaller one when it holds too many closed pores.
    void prepare(int position, const FreeCounts& freeConnections, std::int64_t openLater)
    {
        takeNewGridIfReady();
        if (!grid) {
            grid = std::make_unique<PoreGrid>(pores, openAfter(position, freeConnections), threads);
            held = static_cast<std::int64_t>(grid->size());
        } else if (held > 2 * openLater && !coming.valid()) {
            startNewGrid(position, freeConnections);
        }
    }

    // The grid of the last prepare(), for the turns after its position
    // until the next call.
    const PoreGrid& current() const { return *grid; }

private:
    std::vector<std::int32_t> openAfter(int position, const FreeCounts& freeConnections) const
    {
        return positionsWhere(
            static_cast<std::size_t>(position) + 1, static_cast<std::size_t>(freeConnections.size()),
            [&](std::size_t p) { return freeConnections.open(static_cast<int>(p)); }, threads);
    }

    // With one thread the new grid is made at once.
    void startNewGrid(int position, const FreeCounts& freeConnections)
    {
        std::vector<std::int32_t> open = openAfter(position, freeConnections);
        comingHeld = static_cast<std::int64_t>(open.size());
        if (threads <= 1) {
            grid = std::make_unique<PoreGrid>(pores, open, 1);
            held = comingHeld;
            return;
        }
        try {
            coming = std::async(std::launch::async, [this, positions = open] {
                return std::make_unique<PoreGrid>(pores, positions, threads - 1);
            });
        } catch (const std::system_error&) {
            grid = std::make_unique<PoreGrid>(pores, open, threads); // no thread to be had: made at once
            held = comingHeld;
        }
    }

    void takeNewGridIfReady()
    {
        if (coming.valid() && coming.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            grid = coming.get();
            held = comingHeld;
        }
    }

    const std::vector<Pore>& pores;
    const double searchRadius;
    const int threads;
    std::unique_ptr<PoreGrid> grid;
    std::int64_t held = 0;
    std::future<std::unique_ptr<PoreGrid>> coming;
    std::int64_t comingHeld = 0;
};

// How many turns ahead the listed pores' counts are fetched.
constexpr int turnsFetchedAhead = 8;

// Throats per pore the list of joins has room for from the start.
constexpr std::size_t likelyThroatsPerPore = 4;

// Fallback batches: the nearest few beyond the list, growing when one was
// not enough, up to a bound that keeps each one cheap even for coordination
// numbers in the thousands.
constexpr std::size_t batchSlack = 2;
constexpr std::size_t firstBatchLimit = 64;
constexpr std::size_t batchLimit = 1024;

// On several threads the exact searches of the next turns are made ahead,
// on all threads at once, for a stretch of turns at a time: a 32nd of them,
// within these bounds (longer stretches make fewer rounds on the threads,
// but more turns that need a search their stretch did not foresee). A
// turn's search asks for its free connections plus a few, for pores that
// close before its turn.
constexpr int fewestTurnsSearchedAhead = 4096;
constexpr int mostTurnsSearchedAhead = 1 << 18;
constexpr std::size_t spareSearchedAhead = 4;
constexpr std::size_t turnsPerChunk = 256;

// Where the pores found ahead for a turn are kept in its chunk's table;
// 0 wanted: none were searched.
struct SearchedAhead {
    std::uint16_t first;
    std::uint8_t count;
    std::uint8_t wanted;
};

class Turns {
public:
    // Takes the counts of `free`, which is left empty until finish().
    Turns(const std::vector<Pore>& allPores, int count, double searchRadius, const NearestLaterPores& nearest,
          std::unique_ptr<PoreGrid> openAtStart, std::vector<int>& free, int threads)
        : pores(allPores), lists(nearest), freeConnections(free, threads),
          beyondLists(allPores, searchRadius, std::move(openAtStart), threads), radius(searchRadius)
    {
        if (threads > 1) {
            stretch = std::clamp(count / 32, fewestTurnsSearchedAhead, mostTurnsSearchedAhead);
            ahead.resize(static_cast<std::size_t>(stretch));
            aheadFound.resize((static_cast<std::size_t>(stretch) + turnsPerChunk - 1) / turnsPerChunk);
            batches.resize(static_cast<std::size_t>(threads));
        }
        std::size_t freeSum = 0;
        for (int p = 0; p < count; ++p) {
            const int atStart = free[static_cast<std::size_t>(p)];
            openLater += atStart >= 1 ? 1 : 0;
            freeSum += static_cast<std::size_t>(std::max(atStart, 0));
        }
        releaseMemory(free);
        // Every throat takes two free connections; the statistics ask for a
        // few per pore, and larger counts grow the list as needed.
        reserveLarge(joins, std::min(freeSum / 2, likelyThroatsPerPore * static_cast<std::size_t>(count)));
    }

    // Fetches the free counts of the pores listed for a later turn: the
    // turns are in id order, their listed pores all over the table, so
    // beyond a few million pores each count read is a cache miss.
    void fetchAhead(int position) const
    {
        const std::uint8_t* counts = freeConnections.marks();
        for (const std::int32_t neighbour : lists.of(position)) {
#if defined(__x86_64__)
            // GCC drops a __builtin_prefetch in this loop.
            asm volatile("prefetcht0 %0" : : "m"(counts[neighbour]));
#else
            __builtin_prefetch(counts + neighbour);
#endif
        }
    }

    void take(int position)
    {
        if (!freeConnections.open(position)) {
            return;
        }
        --openLater; // the pore is no longer after the turn
        walkList(position);
        if (freeConnections.open(position) && !lists.complete(position)) {
            continueBeyondList(position);
        }
    }

    // Before each stretch of turns on several threads.
    void beforeTurn(int position, int count, int threads)
    {
        if (stretch > 0 && position % stretch == 0) {
            searchAhead(position, std::min(position + stretch, count), threads);
        }
    }

    // The counts after the turns, into the table the constructor emptied.
    void finish(std::vector<int>& free, int threads) const
    {
        freeConnections.copyTo(free, pores, threads);
    }

    std::vector<PoreJoin> joins;

private:
    void join(int position, int neighbour)
    {
        joins.push_back({position, neighbour});
        freeConnections.lower(position);
        if (freeConnections.lower(neighbour)) {
            --openLater;
        }
    }

    // Joins the listed pores that are still open while the pore has a free
    // connection. Without branches, so that the loads of the listed pores'
    // counts (scattered over the whole table) all go out at once instead of
    // one after another; once the pore is full nothing more is taken.
    void walkList(int position)
    {
        const std::span<const std::int32_t> list = lists.of(position);
        std::size_t made = joins.size();
        joins.resize(made + list.size());
        int own = freeConnections.of(position);
        std::uint8_t* counts = freeConnections.marks();
        for (const std::int32_t neighbour : list) {
            std::uint8_t& other = counts[neighbour];
            const int taken = static_cast<int>((other != 0) & (own >= 1));
            joins[made] = {position, neighbour};
            made += static_cast<std::size_t>(taken);
            openLater -= static_cast<int>(taken & static_cast<int>(other == 1));
            if (other == FreeCounts::saturated) [[unlikely]] {
                if (taken != 0) {
                    freeConnections.lowerLarge(neighbour);
                }
            } else {
                other = static_cast<std::uint8_t>(other - taken);
            }
            own -= taken;
        }
        freeConnections.set(position, own);
        joins.resize(made);
    }

    // The exact searches of the turns in [begin, end) that are likely to
    // need one, with the pores open now: pores only close, so the pores open
    // at a later turn, in (distance, id) order, are those its search found
    // that are still open, as far as the search reached. The searches read
    // the counts while no turn changes them.
    void searchAhead(int begin, int end, int threads)
    {
        aheadBegin = begin;
        beyondLists.prepare(begin, freeConnections, openLater);
        const PoreGrid& grid = beyondLists.current();
        const auto turns = static_cast<std::size_t>(end - begin);
        parallelFor(turns, turnsPerChunk, threads, [&](std::size_t worker, std::size_t first, std::size_t last) {
            std::vector<NeighbourCandidate>& found = aheadFound[first / turnsPerChunk];
            found.clear();
            for (std::size_t slot = first; slot < last; ++slot) {
                const int position = begin + static_cast<int>(slot);
                ahead[slot] = {0, 0, 0};
                if (!likelyBeyondList(position)) {
                    continue;
                }
                const std::size_t wanted
                    = std::min(static_cast<std::size_t>(freeConnections.of(position)) + batchSlack + spareSearchedAhead,
                               firstBatchLimit);
                grid.nearestAfter(pores[static_cast<std::size_t>(position)], radius, afterList(position), wanted,
                                  batches[worker], freeConnections.marks());
                ahead[slot] = {static_cast<std::uint16_t>(found.size()),
                               static_cast<std::uint8_t>(batches[worker].size()), static_cast<std::uint8_t>(wanted)};
                found.insert(found.end(), batches[worker].begin(), batches[worker].end());
            }
        });
    }

    // True when the pore is open now and its listed pores still open are
    // fewer than its free connections.
    bool likelyBeyondList(int position) const
    {
        if (!freeConnections.open(position) || lists.complete(position)) {
            return false;
        }
        std::size_t open = 0;
        for (const std::int32_t neighbour : lists.of(position)) {
            open += static_cast<std::size_t>(freeConnections.open(neighbour));
        }
        return open < static_cast<std::size_t>(freeConnections.of(position));
    }

    NeighbourCandidate afterList(int position) const
    {
        const Pore& pore = pores[static_cast<std::size_t>(position)];
        const Pore& last = pores[static_cast<std::size_t>(lists.of(position).back())];
        return {centreDistance(pore, last), last.id};
    }

    // Joins the pores of the turn's search made ahead that are still open;
    // false when the turn is done, otherwise `after` is where the search
    // ended.
    bool joinSearchedAhead(int position, NeighbourCandidate& after)
    {
        const auto slot = static_cast<std::size_t>(position - aheadBegin);
        if (position < aheadBegin || slot >= ahead.size() || ahead[slot].wanted == 0) {
            return true;
        }
        const SearchedAhead searched = ahead[slot];
        const std::span<const NeighbourCandidate> found(aheadFound[slot / turnsPerChunk].data() + searched.first,
                                                        searched.count);
        for (const NeighbourCandidate& candidate : found) {
            if (freeConnections.open(candidate.poreId - 1)) {
                join(position, candidate.poreId - 1);
                if (!freeConnections.open(position)) {
                    return false;
                }
            }
        }
        if (searched.count < searched.wanted) {
            return false; // no open pore left within the radius
        }
        after = found.back();
        return true;
    }

    // The turn goes on from the last listed pore with the exact search.
    // Its batches give the open pores in (distance, id) order, so how they
    // are cut does not change which pores are joined.
    void continueBeyondList(int position)
    {
        NeighbourCandidate after = afterList(position);
        if (!joinSearchedAhead(position, after)) {
            return;
        }
        std::size_t batchSize
            = std::min(static_cast<std::size_t>(freeConnections.of(position)) + batchSlack, firstBatchLimit);
        while (true) {
            beyondLists.nextBatch(position, after, batchSize, freeConnections, openLater, batch);
            for (const NeighbourCandidate& candidate : batch) {
                join(position, candidate.poreId - 1);
                if (!freeConnections.open(position)) {
                    return;
                }
            }
            if (batch.size() < batchSize) {
                return; // no open pore left within the radius
            }
            after = batch.back();
            batchSize = std::min(2 * batchSize, batchLimit);
        }
    }

    const std::vector<Pore>& pores;
    const NearestLaterPores& lists;
    FreeCounts freeConnections;
    OpenPoresBeyondLists beyondLists;
    std::int64_t openLater = 0; // pores after the current turn with a free connection
    std::vector<NeighbourCandidate> batch;
    const double radius;
    // The searches made ahead for the stretch from aheadBegin, by turn,
    // and the pores they found, by chunk of turns; 0 turns a stretch: none.
    int stretch = 0;
    int aheadBegin = 0;
    std::vector<SearchedAhead> ahead;
    std::vector<std::vector<NeighbourCandidate>> aheadFound;
    std::vector<std::vector<NeighbourCandidate>> batches; // by worker
};

} // namespace

std::vector<PoreJoin> takeTurns(const std::vector<Pore>& pores, int count, double searchRadius,
                                const NearestLaterPores& lists, std::unique_ptr<PoreGrid> openAtStart,
                                std::vector<int>& freeConnections, int threads,
                                const std::function<void(int position)>& beforeTurn)
{
    Turns turns(pores, count, searchRadius, lists, std::move(openAtStart), freeConnections, threads);
    for (int position = 0; position < count; ++position) {
        beforeTurn(position);
        turns.beforeTurn(position, count, threads);
        if (position + turnsFetchedAhead < count) {
            turns.fetchAhead(position + turnsFetchedAhead);
        }
        turns.take(position);
    }
    turns.finish(freeConnections, threads);
    return std::move(turns.joins);
}

} // namespace eqnet

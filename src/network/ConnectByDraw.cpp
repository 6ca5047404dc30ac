#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ParallelRounds.h"
#include "base/PortableExp.h"
#include "base/ReleaseMemory.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "network/BoxCells.h"
#include "network/ClassSums.h"
#include "network/NetworkGenerator.h"
#include "network/PartnerGrid.h"
#include "network/ResampleStatistics.h"
#include "network/TurnRounds.h"
#include "random/KeyedStream.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Partners are weighted by exp(-partnerDecay × distance / mean conduit
// length). The number of pores at a distance d grows as d², and d² e^(-3d/L)
// has its mean at d = L: the hops are as long as the conduits of the
// statistics on average.
constexpr double partnerDecay = 3.0;

double distanceBetween(double ax, double ay, double az, double bx, double by, double bz)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double dz = bz - az;
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

double distanceBetween(const Pore& a, const Pore& b)
{
    return distanceBetween(a.x, a.y, a.z, b.x, b.y, b.z);
}

using Partner = DrawPartner;

// Real pore positions in a random order: a Fisher-Yates shuffle by drawBelow.
// The places of a block of swaps are drawn first, in the same order, and
// asked for, so that their reads overlap; then the swaps are made in order.
std::vector<std::size_t> randomTurns(int numPores, MersenneTwister& generator)
{
    std::vector<std::size_t> order(static_cast<std::size_t>(std::max(numPores, 0)));
    std::iota(order.begin(), order.end(), std::size_t{0});
    constexpr std::size_t block = 64;
    std::array<std::size_t, block> places{};
    for (std::size_t top = order.size(); top > 1;) {
        const std::size_t count = std::min(block, top - 1);
        for (std::size_t n = 0; n < count; ++n) {
            places[n] = drawBelow(generator, static_cast<std::uint32_t>(top - n));
            __builtin_prefetch(&order[places[n]]);
        }
        for (std::size_t n = 0; n < count; ++n) {
            std::swap(order[top - n - 1], order[places[n]]);
        }
        top -= count;
    }
    return order;
}

// The part of a partner's weight that depends on the pair: exp(-3 d / L),
// L the mean conduit length; with the size classes of the throat places,
// the sample's distance band weight of the two pores' classes.
class PairWeight {
public:
    PairWeight(const NetworkGenerator& network, double lengthScale, bool byClass)
        : classes(network.sizeClasses), classed(byClass), decay(partnerDecay / lengthScale)
    {
    }

    double operator()(int classA, int classB, double distance) const
    {
        if (!classed) {
            return portableExpOfNonPositive(-decay * distance);
        }
        return classes.distanceWeight(classA, classB, distance);
    }

    // True when the weight is a band weight or 1: it needs a distance only
    // to tell its band.
    bool byBands() const { return classed; }
    // The width of the bands (0: every distance weighs 1) and the weight of
    // a band, when byBands().
    double bandWidth() const { return classes.distanceBandWidth(); }
    double ofBand(int classA, int classB, std::size_t band) const { return classes.bandWeight(classA, classB, band); }

private:
    const SizeClasses& classes;
    bool classed;
    double decay;
};

// Whether a candidate of the grid is a partner for the pore whose turn it is
// (within the search radius, its sphere apart from the pore's), and its pair
// weight. Told from the grid's short copies where their error cannot change
// the outcome, which is nearly always, and from the centres otherwise: the
// outcome is that of the centres.
class PartnerTest {
public:
    PartnerTest(const Network& networkArg, const PartnerGrid& gridArg, const PairWeight& weightArg, double radiusArg,
                std::size_t turnPore, int ownClassArg)
        : network(networkArg), grid(gridArg), pairWeight(weightArg), pore(network.pores[turnPore]), radius(radiusArg),
          ownClass(ownClassArg), error(grid.shortError()),
          quick(grid.hasShortCopies() && pairWeight.byBands() && radius > 2.0 * error)
    {
        const double inner = radius - 2.0 * error;
        sureWithin = quick ? static_cast<float>(inner * inner * (1.0 - 0x1p-20)) : -1.0F;
        const double width = pairWeight.bandWidth();
        banded = width > 0.0;
        inverseWidth = banded ? 1.0 / width : 0.0;
        bandSlack = 2.0 * error * inverseWidth;
        // The distances told by bands are below the radius.
        bandsInRange = 2.0 * (radius * inverseWidth + bandSlack) < 0x1p30;
    }

    // The pair weight of the candidate at entry `at`, `squaredDistance` from
    // the pore by the copies; none when it is not a partner.
    std::optional<double> weightOf(std::size_t at, float squaredDistance) const
    {
        if (!(squaredDistance <= sureWithin)) {
            return exactly(at);
        }
        const PartnerGrid::ShortEntry& entry = grid.shortEntry(at);
        const auto distance = static_cast<double>(std::sqrt(squaredDistance));
        const double gap = distance - (pore.radius + static_cast<double>(entry.radius));
        const double gapMargin = error + 0x1p-20 * (std::fabs(pore.radius) + std::fabs(entry.radius));
        if (gap <= -gapMargin) {
            return std::nullopt;
        }
        if (gap < gapMargin) {
            return exactly(at);
        }
        if (!banded) {
            return 1.0;
        }
        const double along = distance * inverseWidth;
        const double slack = bandSlack + 0x1p-48 * along;
        const std::size_t band = bandAlong(along - slack);
        if (band != bandAlong(along + slack)) {
            return exactly(at);
        }
        return pairWeight.ofBand(ownClass, grid.classAt(at), band);
    }

private:
    // SizeClasses::bandAlong, without a branch on where the last band
    // begins (that follows no pattern a branch predictor could learn): by
    // truncation to an int and integer bounds, where `along` is in range.
    std::size_t bandAlong(double along) const
    {
        if (!bandsInRange) {
            return SizeClasses::bandAlong(along);
        }
        constexpr int lastBand = SizeClasses::distanceBands - 1;
        const int band = static_cast<int>(along);
        return static_cast<std::size_t>(std::min(std::max(band, 0), lastBand));
    }

    std::optional<double> exactly(std::size_t at) const
    {
        const Pore& other = network.pores[grid.positionAt(at)];
        const double distance = distanceBetween(pore, other);
        if (!(distance <= radius) || (distance - pore.radius) - other.radius < 0.0) {
            return std::nullopt;
        }
        return pairWeight(ownClass, grid.classAt(at), distance);
    }

    const Network& network;
    const PartnerGrid& grid;
    const PairWeight& pairWeight;
    const Pore& pore;
    double radius;
    int ownClass;
    double error;
    bool quick;
    float sureWithin = -1.0F; // squared short distances at or below it are within the radius
    bool banded = false;
    double inverseWidth = 0.0;
    double bandSlack = 0.0;
    bool bandsInRange = false; // whether every `along` of a band fits an int
};

// The size class of every pore, when partners follow the throat places; on
// up to `threads` threads (each pore's class is its own).
std::vector<int> poreClassesOf(const NetworkGenerator& network, int threads)
{
    std::vector<int> classes;
    if (!network.model.partnersFromEnds || network.sizeClasses.empty()) {
        return classes;
    }
    constexpr std::size_t poresPerChunk = 1 << 16;
    classes.resize(network.pores.size());
    parallelFor(classes.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            classes[k] = network.sizeClasses.classOf(network.pores[k].radius);
        }
    });
    return classes;
}

// The partner at `target` (drawn on [0, total of the weights]) along the
// partners of positive weight that `include` counts; the last of them when
// the target is at the very top of the range.
template <class Include>
std::optional<std::size_t> drawAmong(const std::vector<Partner>& partners, double target, Include include)
{
    double sum = 0.0;
    std::optional<std::size_t> last;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        if (include(partners[k]) && partners[k].weight > 0.0) {
            sum += partners[k].weight;
            last = k;
            if (target < sum) {
                return k;
            }
        }
    }
    return last;
}

// One partner by weight alone; none when no weight is left.
std::optional<std::size_t> drawByWeight(const std::vector<Partner>& partners, KeyedStream& stream)
{
    double total = 0.0;
    for (const Partner& partner : partners) {
        total += partner.weight;
    }
    if (!(total > 0.0)) {
        return std::nullopt;
    }
    return drawAmong(partners, stream.nextUnit(total), [](const Partner&) { return true; });
}

using QuotaTable = std::array<double, SizeClasses::cellCount>;

// Throats still to make between each pair of size classes at the start: the
// sample's share of interior throats between them times the interior
// throats the pores ask for.
QuotaTable startingQuotas(const NetworkGenerator& network)
{
    double ends = 0.0;
    for (std::size_t k = 0; k < network.pores.size() && k < static_cast<std::size_t>(network.numPores); ++k) {
        ends += std::max(network.pores[k].freeConnections, 0);
    }
    QuotaTable left{};
    for (int a = 0; a < SizeClasses::poreClassCount; ++a) {
        for (int b = a; b < SizeClasses::poreClassCount; ++b) {
            left[SizeClasses::cellOf(a, b)] = network.sizeClasses.interiorShare(a, b) * ends * 0.5;
        }
    }
    return left;
}

// A partner drawn in two steps: its class, in proportion to what is left of
// that pair's quota (plus one, so that a pair used up or never seen in the
// sample can still be drawn when nothing else is near), among the classes
// with a candidate; then a candidate of that class, by its weight. So the
// throats fall between the classes as in the sample however the classes lie
// in space. None when no weight is left. The sums are those of drawAmong
// over the partners in order (a weight that is not positive adds nothing),
// read from `sums`.
std::optional<std::size_t> drawByClass(int ownClass, const std::vector<Partner>& partners, const QuotaTable& left,
                                       ClassSums& sums, KeyedStream& stream)
{
    constexpr int n = SizeClasses::poreClassCount;
    sums.update(partners);
    double classWeight[n] = {};
    double total = 0.0;
    for (int b = 0; b < n; ++b) {
        classWeight[b] = sums.total(b) > 0.0 ? std::max(left[SizeClasses::cellOf(ownClass, b)], 0.0) + 1.0 : 0.0;
        total += classWeight[b];
    }
    if (!(total > 0.0)) {
        return std::nullopt;
    }
    const double classTarget = stream.nextUnit(total);
    double sum = 0.0;
    int chosen = 0;
    for (int b = 0; b < n; ++b) {
        if (classWeight[b] > 0.0) {
            sum += classWeight[b];
            chosen = b;
            if (classTarget < sum) {
                break;
            }
        }
    }
    return sums.find(chosen, stream.nextUnit(sums.total(chosen)), partners);
}

// Room for every throat the draws can make (each takes two free
// connections), so that the lists never grow by copying; the size keys are
// dropped when the rows are not matched by them.
void reserveDrawnThroats(NetworkGenerator& network, bool keepSizeKeys)
{
    std::size_t ends = 0;
    for (std::size_t k = 0; k < network.pores.size() && k < static_cast<std::size_t>(network.numPores); ++k) {
        ends += static_cast<std::size_t>(std::max(network.pores[k].freeConnections, 0));
    }
    const std::size_t count = network.throatLinks.size() + ends / 2;
    reserveLarge(network.throatLinks, count);
    if (keepSizeKeys) {
        reserveLarge(network.sizeKeysByThroat, count);
    } else {
        releaseMemory(network.sizeKeysByThroat);
    }
}

// What a turn works in: its partners and the search's lists.
struct TurnScratch {
    std::vector<Partner> partners;
    std::vector<Partner> drawn;
    ClassSums sums;
    PartnerGrid::SearchScratch search;
};

// A throat made in a turn (between the turn's pore and its partner), its
// size key and the cell of the quotas it falls in.
struct MadeThroat {
    ThroatLink link;
    double sizeKey;
    std::size_t quotaCell;
};

// The pores each pore is joined to so far, in one flat array: a pore is
// joined at most once for each connection it had free when the draws began,
// and each join takes one of them, so its list has room for that many from
// start[i] and holds (room - free connections left) pores.
class JoinedPores {
public:
    // The room's pages are given on up to `threads` threads.
    JoinedPores(const std::vector<Pore>& poresArg, int threads) : pores(poresArg), start(pores.size() + 1, 0)
    {
        std::uint64_t total = 0;
        for (std::size_t k = 0; k < pores.size(); ++k) {
            start[k] = static_cast<std::uint32_t>(total);
            total += static_cast<std::uint64_t>(std::max(pores[k].freeConnections, 0));
            if (total > std::numeric_limits<std::uint32_t>::max()) {
                throw RunError(std::string(poreStatisticsFileName)
                               + ": the coordination numbers of the pores add up to more than 4294967295 "
                                 "throat ends; expected at most that many");
            }
        }
        start.back() = static_cast<std::uint32_t>(total);
        reserveLargeOnThreads(members, static_cast<std::size_t>(total), threads);
        members.resize(static_cast<std::size_t>(total));
    }

    // The pores joined to i so far, valid until i is joined again.
    std::span<const std::int32_t> of(std::size_t i) const { return {members.data() + start[i], countOf(i)}; }

    // Records k among the pores joined to i, before i's free connections
    // are counted down.
    void add(std::size_t i, std::int32_t k) { members[start[i] + countOf(i)] = k; }
    // Asks for what add(i, ...) reads first.
    void prefetch(std::size_t i) const { __builtin_prefetch(&start[i]); }

private:
    std::size_t countOf(std::size_t i) const
    {
        return start[i + 1] - start[i] - static_cast<std::uint32_t>(std::max(pores[i].freeConnections, 0));
    }

    const std::vector<Pore>& pores;
    std::vector<std::uint32_t> start;
    std::vector<std::int32_t> members;
};

// What a turn did: its throats, and how many pores it left full.
struct TurnResult {
    std::vector<MadeThroat> throats;
};

// One turn: pore i draws partners until it is full or none is left.
// Candidates are the pores with a free connection within the search radius,
// not yet joined to it, whose sphere does not overlap its own, weighted by
// their free connections times the pair weight. A turn reads and changes
// only pores within the search radius of its own pore.
class Turns {
public:
    Turns(NetworkGenerator& networkArg, PartnerGrid& gridArg, const PairWeight& weightArg,
          const std::vector<int>& classes, double radiusArg, std::uint64_t keyArg, bool sizeKeysArg, int threads)
        : network(networkArg), grid(gridArg), pairWeight(weightArg), poreClass(classes), radius(radiusArg), key(keyArg),
          sizeKeys(sizeKeysArg), joined(network.pores, threads)
    {
    }

    // The turn of pore i with the quotas `left` as they stood when the
    // round began; its joins go to `joins`. Returns the number of pores it
    // left full.
    std::size_t take(std::size_t i, QuotaTable left, TurnScratch& scratch, std::vector<MadeThroat>& throats)
    {
        std::vector<Partner>& partners = scratch.partners;
        Pore& pore = network.pores[i];
        if (pore.freeConnections < 1) {
            return 0;
        }
        const int ownClass = poreClass.empty() ? 0 : poreClass[i];
        const std::size_t own = collectPartners(i, ownClass, scratch);

        // The draws read only the partners and the quotas, which the joins
        // leave as they are: all are drawn first, and the partners' pores
        // asked for, so that their reads overlap the later draws.
        std::vector<Partner>& drawnPartners = scratch.drawn;
        drawnPartners.clear();
        KeyedStream stream(key, i);
        for (int free = pore.freeConnections; free >= 1 && !partners.empty(); --free) {
            const std::optional<std::size_t> drawn = poreClass.empty()
                ? drawByWeight(partners, stream)
                : drawByClass(ownClass, partners, left, scratch.sums, stream);
            if (!drawn) {
                break;
            }
            const Partner& partner = partners[*drawn];
            left[SizeClasses::cellOf(ownClass, partner.sizeClass)] -= 1.0;
            joined.prefetch(partner.position);
            __builtin_prefetch(&network.pores[partner.position]);
            drawnPartners.push_back(partner);
            partners[*drawn] = partners.back();
            scratch.sums.redoFrom(*drawn);
            partners.pop_back();
        }
        std::size_t filled = 0;
        for (const Partner& partner : drawnPartners) {
            filled += join(i, partner.position, partner.entry);
            const ThroatLink link{pore.id, network.pores[partner.position].id, ThroatLink::noRow};
            throats.push_back(
                {link, sizeKeys ? network.throatSizeKey(link) : 0.0, SizeClasses::cellOf(ownClass, partner.sizeClass)});
        }
        if (own != PartnerGrid::absent) {
            grid.setFreeAt(own, pore.freeConnections);
        }
        return filled + (pore.freeConnections < 1 ? 1 : 0);
    }

private:
    // Lists the partners of pore i; returns its entry in the grid.
    std::size_t collectPartners(std::size_t i, int ownClass, TurnScratch& scratch) const
    {
        std::vector<Partner>& partners = scratch.partners;
        const std::span<const std::int32_t> joinedToThis = joined.of(i);
        // A bit for each joined pore's position modulo 64: a candidate whose
        // bit is clear is not joined, which is nearly every one.
        std::uint64_t joinedBits = 0;
        for (const std::int32_t k : joinedToThis) {
            joinedBits |= std::uint64_t{1} << (k & 63);
        }
        const PartnerTest test(network, grid, pairWeight, radius, i, ownClass);
        partners.clear();
        scratch.sums.redoFrom(0);
        return grid.forEachOpenNear(network.pores[i], i, scratch.search, [&](std::size_t at, float squared) {
            const std::optional<double> weight = test.weightOf(at, squared);
            if (!weight) {
                return;
            }
            const auto k = static_cast<std::int32_t>(grid.positionAt(at));
            if (((joinedBits >> (k & 63)) & 1U) != 0
                && std::find(joinedToThis.begin(), joinedToThis.end(), k) != joinedToThis.end()) {
                return;
            }
            partners.push_back({static_cast<std::size_t>(k), grid.freeAt(at) * *weight, grid.classAt(at),
                                static_cast<std::uint32_t>(at)});
        });
    }

    // Joins pores i and k (at entry `entry` of the grid); returns 1 when k
    // is left full, else 0.
    std::size_t join(std::size_t i, std::size_t k, std::size_t entry)
    {
        Pore& neighbour = network.pores[k];
        joined.add(i, static_cast<std::int32_t>(k));
        joined.add(k, static_cast<std::int32_t>(i));
        --network.pores[i].freeConnections;
        --neighbour.freeConnections;
        grid.setFreeAt(entry, neighbour.freeConnections);
        return neighbour.freeConnections < 1 ? 1 : 0;
    }

    NetworkGenerator& network;
    PartnerGrid& grid;
    const PairWeight& pairWeight;
    const std::vector<int>& poreClass;
    double radius;
    std::uint64_t key;
    bool sizeKeys; // whether the throats' size keys are wanted
    JoinedPores joined;
};

// What the turns of a round that one worker took add up to: their throats
// by cell of the quotas and the pores they left full. Apart by worker (a
// cache line or two each), summed once the round is done.
struct alignas(64) RoundTally {
    std::array<std::uint32_t, SizeClasses::cellCount> throats{};
    std::size_t filled = 0;
};

// The throats made in the rounds, listed in turn order: the quotas and the
// count of full pores are brought up to date in order once a round is done;
// the throats are then copied into the network's lists in blocks of slots,
// on any thread.
class ThroatListing {
public:
    ThroatListing(NetworkGenerator& networkArg, QuotaTable& leftArg, bool classedArg, bool keepSizeKeysArg)
        : network(networkArg), left(leftArg), classed(classedArg), keepSizeKeys(keepSizeKeysArg)
    {
    }

    // After a round of `slots` turns that made counts[slot] throats each,
    // `tallies` by worker: counts the quotas down (a throat takes one from
    // its cell's quota, so only how many fell in each cell matters), makes
    // room for the round's throats; returns the pores the round left full.
    std::size_t roundDone(const std::vector<std::uint32_t>& counts, std::size_t slots, std::vector<RoundTally>& tallies)
    {
        std::size_t at = network.throatLinks.size();
        offsets.resize(slots);
        for (std::size_t slot = 0; slot < slots; ++slot) {
            offsets[slot] = at;
            at += counts[slot];
        }
        std::size_t filled = 0;
        std::array<std::size_t, SizeClasses::cellCount> made{};
        for (RoundTally& tally : tallies) {
            filled += tally.filled;
            for (std::size_t cell = 0; cell < made.size(); ++cell) {
                made[cell] += tally.throats[cell];
            }
            tally = RoundTally{};
        }
        for (std::size_t cell = 0; cell < made.size() && classed; ++cell) {
            for (std::size_t n = 0; n < made[cell]; ++n) {
                left[cell] -= 1.0;
            }
        }
        network.throatLinks.resize(at);
        if (keepSizeKeys) {
            network.sizeKeysByThroat.resize(at);
        }
        pending = slots;
        return filled;
    }

    std::size_t pendingSlots() const { return pending; }

    // Copies the throats of the slots [begin, end) of the round done.
    void copy(std::vector<TurnResult>& results, std::size_t begin, std::size_t end)
    {
        for (std::size_t slot = begin; slot < std::min(end, pending); ++slot) {
            std::size_t at = offsets[slot];
            for (const MadeThroat& made : results[slot].throats) {
                network.throatLinks[at] = made.link;
                if (keepSizeKeys) {
                    network.sizeKeysByThroat[at] = made.sizeKey;
                }
                ++at;
            }
            results[slot].throats.clear();
        }
    }

private:
    NetworkGenerator& network;
    QuotaTable& left;
    bool classed;
    bool keepSizeKeys;
    std::vector<std::size_t> offsets; // where each slot's throats go
    std::size_t pending = 0; // slots of the round done still to copy
};

// The steps of the draws on the threads (parallelRounds): the turns of a
// round, and beside them, in blocks of items after the turns, the tests of
// the turns looked at ahead for the next window (TurnRounds) and the copies
// of the throats of the round before; now and then between rounds, when the
// full pores are an eighth of what the grid holds, a step that takes them
// out of the grid, a block of columns an item (so that searches do not read
// them over and over; the rest keep their order, so the draws are the same).
// All but the turns give the same result however they are shared out.
class DrawSteps {
public:
    DrawSteps(PartnerGrid& gridArg, Turns& turnsArg, TurnRounds& roundsArg, ThroatListing& listingArg,
              const QuotaTable& leftArg, const PhaseProgress& progressArg)
        : grid(gridArg), turns(turnsArg), rounds(roundsArg), listing(listingArg), left(leftArg), progress(progressArg),
          held(grid.size())
    {
        const std::size_t columns = grid.columnCount();
        columnsPerItem = std::max<std::size_t>(1, (columns + dropItems - 1) / dropItems);
        dropLeft.resize((columns + columnsPerItem - 1) / columnsPerItem);
    }

    // On the calling thread between steps: the number of items of the next
    // step (0 at the end).
    std::size_t prepare()
    {
        if (step == Step::turns) {
            full += listing.roundDone(throatCounts[parity], round->size(), tallies);
            if (full * dropShare > held) {
                step = Step::drop;
                return dropLeft.size();
            }
        }
        if (step == Step::drop) {
            held = 0;
            for (const std::size_t count : dropLeft) {
                held += count;
            }
            full = 0;
        }
        progress.report(rounds.taken());
        round = &rounds.nextRound();
        parity ^= 1U;
        results[parity].resize(std::max(results[parity].size(), round->size()));
        throatCounts[parity].resize(results[parity].size());
        step = Step::turns;
        const std::size_t beside = std::max(testAhead ? rounds.aheadCount() : 0, listing.pendingSlots());
        return round->size() + (beside + slotsPerItem - 1) / slotsPerItem;
    }

    void run(std::size_t worker, std::size_t item)
    {
        if (step == Step::drop) {
            const std::size_t first = item * columnsPerItem;
            dropLeft[item] = grid.dropFullIn(first, std::min(first + columnsPerItem, grid.columnCount()));
        } else if (item < round->size()) {
            TurnResult& result = results[parity][item];
            RoundTally& tally = tallies[worker];
            tally.filled += turns.take((*round)[item], left, scratchOf[worker], result.throats);
            throatCounts[parity][item] = static_cast<std::uint32_t>(result.throats.size());
            for (const MadeThroat& made : result.throats) {
                ++tally.throats[made.quotaCell];
            }
        } else {
            const std::size_t begin = (item - round->size()) * slotsPerItem;
            if (testAhead) {
                rounds.testAhead(begin, begin + slotsPerItem);
            }
            listing.copy(results[parity ^ 1U], begin, begin + slotsPerItem);
        }
    }

    // The workers there are. On one, the next turns are not looked at
    // ahead: a test finds all the earlier turns within reach that it keeps,
    // while the window, telling the turns not tested, stops at the first.
    void useWorkers(std::size_t workers)
    {
        scratchOf.resize(workers);
        tallies.resize(workers);
        testAhead = workers > 1;
        rounds.setLookingAhead(testAhead);
    }

private:
    enum class Step { start, turns, drop };
    static constexpr std::size_t dropShare = 8;
    static constexpr std::size_t dropItems = 256; // at most
    static constexpr std::size_t slotsPerItem = 16;

    PartnerGrid& grid;
    Turns& turns;
    TurnRounds& rounds;
    ThroatListing& listing;
    const QuotaTable& left;
    const PhaseProgress& progress;
    Step step = Step::start;
    const std::vector<std::size_t>* round = nullptr;
    std::array<std::vector<TurnResult>, 2> results; // of this round and the one before, by turn
    std::array<std::vector<std::uint32_t>, 2> throatCounts; // the same rounds' throats, by turn
    std::vector<RoundTally> tallies; // of this round, by worker
    unsigned parity = 0;
    std::vector<TurnScratch> scratchOf;
    bool testAhead = true;
    std::size_t held; // entries the grid holds
    std::size_t full = 0; // of them, pores left full since the last drop
    std::size_t columnsPerItem = 1;
    std::vector<std::size_t> dropLeft; // entries left in each block of columns
};

} // namespace

// Each pore in its turn (a random order: the rows of a statistics file may
// come sorted by size, and the order of turns must not depend on it) draws
// partners until it is full or none is left (Turns): weighting by free
// connections pairs the connections as a random matching does, so a pore
// that asks for many gets them wherever its turn comes, and the pores joined
// to it are not biased towards small or large ones. A pore left with free
// connections after its turn can still be drawn in later turns. With the
// size classes of the throat places (partnersFromEnds), the partner's class
// is drawn first by what is left of the sample's share of throats between
// the two classes, and the distance weight is the sample's distance band
// weight of those classes (SizeClasses). Each turn draws from a stream of
// its own pore, and turns far enough apart are taken at the same time
// (TurnRounds); the quotas a turn sees are those at the start of its round,
// less its own joins. The throats are listed round by round in turn order,
// so the network is the same for any number of threads.
void NetworkGenerator::makeInteriorThroatsByDraw(MersenneTwister& generator, PhaseObserver& observer, int threads)
{
    const double radius = connectionRadius();
    const double spacing = std::cbrt(lengthX * lengthY * lengthZ / std::max(numPores, 1));
    const double lengthScale
        = meanConduitLength > 0.0 && std::isfinite(meanConduitLength) ? meanConduitLength : spacing;
    const std::vector<int> poreClass = poreClassesOf(*this, threads);
    const PairWeight pairWeight(*this, lengthScale, !poreClass.empty());
    QuotaTable left = poreClass.empty() ? QuotaTable{} : startingQuotas(*this);
    std::vector<std::size_t> order = randomTurns(numPores, generator);
    const std::uint64_t keyHigh = generator.nextWord();
    const std::uint64_t key = (keyHigh << 32) | generator.nextWord();

    const bool keepSizeKeys = ranksBySizeKeys();
    PartnerGrid grid(*this, radius, poreClass, threads);
    Turns turns(*this, grid, pairWeight, poreClass, radius, key, keepSizeKeys, threads);
    reserveDrawnThroats(*this, keepSizeKeys); // after Turns has checked the throat ends fit
    const PhaseProgress progress(observer, "connecting throats", order.size());
    TurnRounds rounds(*this, std::move(order), radius);
    ThroatListing listing(*this, left, !poreClass.empty(), keepSizeKeys);
    DrawSteps steps(grid, turns, rounds, listing, left, progress);
    const int workers = rounds.usefulThreads(threads);
    steps.useWorkers(static_cast<std::size_t>(workers));
    parallelRounds(
        workers, [&]() { return steps.prepare(); },
        [&](std::size_t worker, std::size_t item) { steps.run(worker, item); });
    progress.finished();
}

} // namespace eqnet

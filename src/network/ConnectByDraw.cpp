#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "base/ParallelRounds.h"
#include "base/PortableExp.h"
#include "network/NetworkGenerator.h"
#include "network/ResampleStatistics.h"
#include "random/KeyedStream.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Partners are weighted by exp(-partnerDecay × distance / mean conduit
// length). The number of pores at a distance d grows as d², and d² e^(-3d/L)
// has its mean at d = L: the hops are as long as the conduits of the
// statistics on average.
constexpr double partnerDecay = 3.0;
// Cells of the grid are a quarter of the search radius wide (a search then
// reads the cells that meet the ball, about 7 r³ of the box instead of 27 r³
// with cells of one radius), and never so small that there are more than a
// few cells per pore.
constexpr double cellsPerRadius = 4.0;
constexpr double maxCellsPerPore = 4.0;
constexpr double maxCellsPerAxis = 1 << 20;

bool finiteCentre(const Pore& pore)
{
    return std::isfinite(pore.x) && std::isfinite(pore.y) && std::isfinite(pore.z);
}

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

// Cubic cells of `size` over a box, at most `cap` along an axis; points
// outside the box go to the nearest cell.
class BoxCells {
public:
    BoxCells(double lengthX, double lengthY, double lengthZ, double sizeArg, double cap) : size(sizeArg)
    {
        const double lengths[3] = {lengthX, lengthY, lengthZ};
        if (!(size > 0.0) || !std::isfinite(size)) {
            size = 1.0;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double along = std::ceil(lengths[axis] / size);
            counts[axis] = along >= 1.0 ? static_cast<int>(std::min(along, cap)) : 1;
        }
    }

    std::size_t cellCount() const
    {
        return static_cast<std::size_t>(counts[0]) * static_cast<std::size_t>(counts[1])
            * static_cast<std::size_t>(counts[2]);
    }
    int along(double value, int axis) const
    {
        const double cell = std::floor(value / size);
        if (!(cell >= 0.0)) {
            return 0;
        }
        return cell >= counts[axis] ? counts[axis] - 1 : static_cast<int>(cell);
    }
    std::size_t index(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(counts[1]) + static_cast<std::size_t>(j))
            * static_cast<std::size_t>(counts[2])
            + static_cast<std::size_t>(k);
    }
    std::size_t cellOf(const Pore& pore) const { return index(along(pore.x, 0), along(pore.y, 1), along(pore.z, 2)); }

    // Calls visit(first, last) for every row of cells along z, cells first
    // to last (adjacent in index), that may hold a point within `reach` of
    // the pore: in each column of the square of half-side `reach` around it
    // that the ball meets, the cells the ball meets along z (a cell at the
    // edge of the box reaches on beyond it, since it holds the points
    // outside).
    template <typename Visit>
    void forEachRowNear(const Pore& pore, double reach, Visit visit) const
    {
        const double centre[3] = {pore.x, pore.y, pore.z};
        int low[2];
        int high[2];
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = along(centre[axis] - reach, axis);
            high[axis] = along(centre[axis] + reach, axis);
        }
        const double reachSquared = reach * reach * (1.0 + 1e-9);
        for (int i = low[0]; i <= high[0]; ++i) {
            const double gapX = gapAlong(centre[0], i, 0);
            for (int j = low[1]; j <= high[1]; ++j) {
                const double gapY = gapAlong(centre[1], j, 1);
                const double left = reachSquared - (gapX * gapX + gapY * gapY);
                if (left < 0.0) {
                    continue;
                }
                const double halfChord = std::sqrt(left);
                visit(index(i, j, along(centre[2] - halfChord, 2)), index(i, j, along(centre[2] + halfChord, 2)));
            }
        }
    }

    // Calls visit(cell) for every cell of forEachRowNear.
    template <typename Visit>
    void forEachNear(const Pore& pore, double reach, Visit visit) const
    {
        forEachRowNear(pore, reach, [&](std::size_t first, std::size_t last) {
            for (std::size_t cell = first; cell <= last; ++cell) {
                visit(cell);
            }
        });
    }

private:
    // How far `value` lies from cell `cell` along an axis (0 inside it).
    double gapAlong(double value, int cell, int axis) const
    {
        const double low = cell * size;
        const double high = (cell + 1) * size;
        if (cell > 0 && value < low) {
            return low - value;
        }
        if (cell < counts[axis] - 1 && value > high) {
            return value - high;
        }
        return 0.0;
    }

    double size = 1.0;
    int counts[3] = {1, 1, 1};
};

// A pore that may be drawn, as the grid keeps it: its centre and radius
// beside its free connections and size class, so that a search reads one
// stretch of memory per cell.
struct GridEntry {
    double x;
    double y;
    double z;
    double radius;
    std::int32_t position;
    std::int32_t freeConnections;
    std::int32_t sizeClass;
};

// The real pores with a free connection at the start, in cells of a grid
// over the box, each cell in pore order. A pore stays in its cell; its free
// connections are kept up to date, and one with none left is passed over.
class PartnerGrid {
public:
    PartnerGrid(const Network& network, double radius, const std::vector<int>& poreClass)
        : cells(network.lengthX, network.lengthY, network.lengthZ, cellSizeOf(network, radius), maxCellsPerAxis)
    {
        const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
        entryOf.assign(poreCount, absent);
        std::vector<std::size_t> cellOfPore(poreCount, 0);
        cellStart.assign(cells.cellCount() + 1, 0);
        for (std::size_t k = 0; k < poreCount; ++k) {
            if (network.pores[k].freeConnections >= 1 && finiteCentre(network.pores[k])) {
                cellOfPore[k] = cells.cellOf(network.pores[k]);
                ++cellStart[cellOfPore[k] + 1];
                entryOf[k] = 0;
            }
        }
        std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
        entries.resize(cellStart.back());
        centres.resize(cellStart.back());
        std::vector<std::size_t> filled(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t k = 0; k < poreCount; ++k) {
            if (entryOf[k] == absent) {
                continue;
            }
            const Pore& pore = network.pores[k];
            const std::size_t at = filled[cellOfPore[k]]++;
            entryOf[k] = static_cast<std::int64_t>(at);
            centres[at] = {static_cast<float>(pore.x), static_cast<float>(pore.y), static_cast<float>(pore.z)};
            entries[at] = {pore.x,
                           pore.y,
                           pore.z,
                           pore.radius,
                           static_cast<std::int32_t>(k),
                           pore.freeConnections,
                           poreClass.empty() ? 0 : poreClass[k]};
        }
    }

    void setFree(std::size_t position, int freeConnections)
    {
        if (entryOf[position] != absent) {
            entries[static_cast<std::size_t>(entryOf[position])].freeConnections = freeConnections;
        }
    }

    // Calls visit(entry, distance) for every entry within `radius` of
    // `pore`, whatever its free connections; the entries of pores farther
    // away are read for their centres only.
    template <typename Visit>
    void forEachWithin(const Pore& pore, double radius, Visit visit) const
    {
        if (!finiteCentre(pore)) {
            return;
        }
        // Most entries are out of reach: they are told by the square of the
        // distance between the short copies of the centres, with a margin
        // far above their rounding so that none the distance itself keeps
        // is dropped.
        const auto screen = static_cast<float>(radius * radius * (1.0 + screenMargin));
        const auto px = static_cast<float>(pore.x);
        const auto py = static_cast<float>(pore.y);
        const auto pz = static_cast<float>(pore.z);
        // The rows lie apart in memory: all are asked for before any is
        // read, so that their loads overlap.
        thread_local std::vector<std::pair<std::size_t, std::size_t>> rows;
        rows.clear();
        cells.forEachRowNear(pore, radius, [&](std::size_t first, std::size_t last) {
            const std::size_t begin = cellStart[first];
            const std::size_t end = cellStart[last + 1];
            for (std::size_t at = begin; at < end; at += 64 / sizeof(ShortCentre)) {
                __builtin_prefetch(&centres[at]);
            }
            rows.emplace_back(begin, end);
        });
        for (const auto& [begin, end] : rows) {
            for (std::size_t at = begin; at < end; ++at) {
                const ShortCentre& near = centres[at];
                const float dx = near.x - px;
                const float dy = near.y - py;
                const float dz = near.z - pz;
                if ((dz * dz + dx * dx) + dy * dy > screen) {
                    continue;
                }
                const GridEntry& entry = entries[at];
                const double distance = distanceBetween(pore.x, pore.y, pore.z, entry.x, entry.y, entry.z);
                if (distance <= radius) {
                    visit(entry, distance);
                }
            }
        }
    }

private:
    static constexpr std::int64_t absent = -1;
    // Relative margin of the screen by short centres: far above the
    // rounding of single precision (about 1e-7 of the box), far below any
    // change of the candidates that matters for speed.
    static constexpr double screenMargin = 1e-3;

    struct ShortCentre {
        float x;
        float y;
        float z;
    };

    static double cellSizeOf(const Network& network, double radius)
    {
        const double volume = network.lengthX * network.lengthY * network.lengthZ;
        const double smallest = std::cbrt(volume / (maxCellsPerPore * std::max(network.numPores, 1)));
        return std::max(radius / cellsPerRadius, smallest);
    }

    BoxCells cells;
    std::vector<std::size_t> cellStart; // entries of cell c: [cellStart[c], cellStart[c + 1])
    std::vector<GridEntry> entries;
    std::vector<ShortCentre> centres; // the entries' centres in single precision, for the screen
    std::vector<std::int64_t> entryOf; // entry of each pore, or absent
};

// A pore that can be drawn, its size class and its weight in the draw.
struct Partner {
    std::size_t position;
    double weight;
    int sizeClass;
};

// Real pore positions in a random order: a Fisher-Yates shuffle by drawBelow.
std::vector<std::size_t> randomTurns(int numPores, MersenneTwister& generator)
{
    std::vector<std::size_t> order(static_cast<std::size_t>(std::max(numPores, 0)));
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t k = order.size(); k > 1; --k) {
        const std::size_t j = drawBelow(generator, static_cast<std::uint32_t>(k));
        std::swap(order[k - 1], order[j]);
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

private:
    const SizeClasses& classes;
    bool classed;
    double decay;
};

// The size class of every pore, when partners follow the throat places.
std::vector<int> poreClassesOf(const NetworkGenerator& network)
{
    std::vector<int> classes;
    if (!network.model.partnersFromEnds || network.sizeClasses.empty()) {
        return classes;
    }
    classes.reserve(network.pores.size());
    for (const Pore& pore : network.pores) {
        classes.push_back(network.sizeClasses.classOf(pore.radius));
    }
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
// in space. None when no weight is left.
std::optional<std::size_t> drawByClass(int ownClass, const std::vector<Partner>& partners, const QuotaTable& left,
                                       KeyedStream& stream)
{
    constexpr int n = SizeClasses::poreClassCount;
    double inClass[n] = {};
    for (const Partner& partner : partners) {
        inClass[partner.sizeClass] += partner.weight;
    }
    double classWeight[n] = {};
    double total = 0.0;
    for (int b = 0; b < n; ++b) {
        classWeight[b] = inClass[b] > 0.0 ? std::max(left[SizeClasses::cellOf(ownClass, b)], 0.0) + 1.0 : 0.0;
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
    return drawAmong(partners, stream.nextUnit(inClass[chosen]),
                     [chosen](const Partner& partner) { return partner.sizeClass == chosen; });
}

// A join made in a turn: the turn's pore and its partner, by position.
using Join = std::pair<std::int32_t, std::int32_t>;

// One turn: pore i draws partners until it is full or none is left.
// Candidates are the pores with a free connection within the search radius,
// not yet joined to it, whose sphere does not overlap its own, weighted by
// their free connections times the pair weight. A turn reads and changes
// only pores within the search radius of its own pore.
class Turns {
public:
    Turns(Network& networkArg, PartnerGrid& gridArg, const PairWeight& weightArg, const std::vector<int>& classes,
          double radiusArg, std::uint64_t keyArg)
        : network(networkArg), grid(gridArg), pairWeight(weightArg), poreClass(classes), radius(radiusArg), key(keyArg),
          joined(network.pores.size())
    {
    }

    // The turn of pore i with the quotas `left` as they stood when the
    // round began; its joins go to `joins`.
    void take(std::size_t i, QuotaTable left, std::vector<Partner>& partners, std::vector<Join>& joins)
    {
        Pore& pore = network.pores[i];
        if (pore.freeConnections < 1) {
            return;
        }
        const int ownClass = poreClass.empty() ? 0 : poreClass[i];
        collectPartners(i, ownClass, partners);
        KeyedStream stream(key, i);
        while (pore.freeConnections >= 1 && !partners.empty()) {
            const std::optional<std::size_t> drawn
                = poreClass.empty() ? drawByWeight(partners, stream) : drawByClass(ownClass, partners, left, stream);
            if (!drawn) {
                break;
            }
            const std::size_t k = partners[*drawn].position;
            left[SizeClasses::cellOf(ownClass, partners[*drawn].sizeClass)] -= 1.0;
            join(i, k);
            joins.emplace_back(static_cast<std::int32_t>(i), static_cast<std::int32_t>(k));
            partners[*drawn] = partners.back();
            partners.pop_back();
        }
        grid.setFree(i, pore.freeConnections);
    }

private:
    void collectPartners(std::size_t i, int ownClass, std::vector<Partner>& partners) const
    {
        const Pore& pore = network.pores[i];
        const std::vector<std::int32_t>& joinedToThis = joined[i];
        partners.clear();
        grid.forEachWithin(pore, radius, [&](const GridEntry& entry, double distance) {
            const auto k = static_cast<std::size_t>(entry.position);
            if (k == i || entry.freeConnections < 1 || (distance - pore.radius) - entry.radius < 0.0) {
                return;
            }
            if (std::find(joinedToThis.begin(), joinedToThis.end(), entry.position) != joinedToThis.end()) {
                return;
            }
            partners.push_back(
                {k, entry.freeConnections * pairWeight(ownClass, entry.sizeClass, distance), entry.sizeClass});
        });
    }

    void join(std::size_t i, std::size_t k)
    {
        Pore& neighbour = network.pores[k];
        --network.pores[i].freeConnections;
        --neighbour.freeConnections;
        grid.setFree(k, neighbour.freeConnections);
        joined[i].push_back(static_cast<std::int32_t>(k));
        joined[k].push_back(static_cast<std::int32_t>(i));
    }

    Network& network;
    PartnerGrid& grid;
    const PairWeight& pairWeight;
    const std::vector<int>& poreClass;
    double radius;
    std::uint64_t key;
    std::vector<std::vector<std::int32_t>> joined; // the pores each pore is joined to so far
};

// Cuts the turns into rounds whose turns can be taken at the same time with
// the result of taking them one after another: a round is the first turns
// still to come (a window of a fixed size) less those with an earlier turn of
// the window within twice the search radius, which wait for the next round.
// Turns of one round are then more than two search radii apart, so none
// reads a pore another changes. The rounds depend on the places and the
// order of turns only, not on the threads.
class TurnRounds {
public:
    TurnRounds(const Network& networkArg, std::vector<std::size_t> turnsArg, double radius)
        : network(networkArg), turns(std::move(turnsArg)), reach(2.0 * radius),
          cells(network.lengthX, network.lengthY, network.lengthZ, reach, maxCoarseCellsPerAxis),
          members(cells.cellCount())
    {
        const double volume = network.lengthX * network.lengthY * network.lengthZ;
        const double ball = 4.0 / 3.0 * 3.141592653589793 * reach * reach * reach;
        const double fit = ball > 0.0 ? std::floor(volume / ball) : 1.0;
        windowSize = static_cast<std::size_t>(std::clamp(std::isfinite(fit) ? fit : 1.0, 8.0, 16384.0));
    }

    std::size_t taken() const { return next - waiting.size(); }

    // How many threads are worth their wait at the end of each round: about
    // one for every sixteen turns of a window (a round takes half or more).
    int usefulThreads(int threads) const
    {
        return static_cast<int>(
            std::clamp<std::size_t>(windowSize / 16, 1, static_cast<std::size_t>(std::max(threads, 1))));
    }

    // The turns of the next round (empty at the end), in turn order.
    const std::vector<std::size_t>& nextRound()
    {
        std::vector<std::size_t> window;
        window.swap(waiting);
        while (window.size() < windowSize && next < turns.size()) {
            const std::size_t i = turns[next++];
            if (network.pores[i].freeConnections >= 1 && finiteCentre(network.pores[i])) {
                window.push_back(i); // a full pore's turn does nothing: it need not wait
            }
        }
        round.clear();
        for (const std::size_t i : window) {
            (nearEarlier(i) ? waiting : round).push_back(i);
            members[cells.cellOf(network.pores[i])].push_back(i);
        }
        for (const std::size_t i : window) {
            members[cells.cellOf(network.pores[i])].clear();
        }
        return round;
    }

private:
    static constexpr double maxCoarseCellsPerAxis = 256.0;

    bool nearEarlier(std::size_t i) const
    {
        const Pore& pore = network.pores[i];
        bool near = false;
        cells.forEachNear(pore, reach, [&](std::size_t cell) {
            for (const std::size_t other : members[cell]) {
                near = near || distanceBetween(pore, network.pores[other]) <= reach;
            }
        });
        return near;
    }

    const Network& network;
    std::vector<std::size_t> turns;
    double reach;
    BoxCells cells;
    std::vector<std::vector<std::size_t>> members; // the window's turns so far, by coarse cell
    std::size_t windowSize = 8;
    std::size_t next = 0;
    std::vector<std::size_t> waiting; // turns of the window that wait for the next round
    std::vector<std::size_t> round;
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
    const std::vector<int> poreClass = poreClassesOf(*this);
    const PairWeight pairWeight(*this, lengthScale, !poreClass.empty());
    QuotaTable left = poreClass.empty() ? QuotaTable{} : startingQuotas(*this);
    std::vector<std::size_t> order = randomTurns(numPores, generator);
    const std::uint64_t keyHigh = generator.nextWord();
    const std::uint64_t key = (keyHigh << 32) | generator.nextWord();

    PartnerGrid grid(*this, radius, poreClass);
    Turns turns(*this, grid, pairWeight, poreClass, radius, key);
    const PhaseProgress progress(observer, "connecting throats", order.size());
    TurnRounds rounds(*this, std::move(order), radius);
    const std::vector<std::size_t>* round = nullptr;
    std::vector<std::vector<Join>> joins;
    std::vector<std::vector<Partner>> scratch(static_cast<std::size_t>(std::max(threads, 1)));
    const auto listJoins = [&]() {
        for (std::size_t slot = 0; round != nullptr && slot < round->size(); ++slot) {
            for (const auto& [i, k] : joins[slot]) {
                const ThroatLink link{pores[static_cast<std::size_t>(i)].id, pores[static_cast<std::size_t>(k)].id,
                                      ThroatLink::noRow};
                sizeKeysByThroat.push_back(throatSizeKey(link));
                throatLinks.push_back(link);
                if (!poreClass.empty()) {
                    left[SizeClasses::cellOf(poreClass[static_cast<std::size_t>(i)],
                                             poreClass[static_cast<std::size_t>(k)])]
                        -= 1.0;
                }
            }
            joins[slot].clear();
        }
    };
    parallelRounds(
        rounds.usefulThreads(threads),
        [&]() {
            listJoins();
            progress.report(rounds.taken());
            round = &rounds.nextRound();
            joins.resize(std::max(joins.size(), round->size()));
            return round->size();
        },
        [&](std::size_t worker, std::size_t slot) { turns.take((*round)[slot], left, scratch[worker], joins[slot]); });
    progress.finished();
}

} // namespace eqnet

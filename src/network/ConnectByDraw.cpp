#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "base/PortableExp.h"
#include "network/Network.h"
#include "network/ResampleStatistics.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Partners are weighted by exp(-partnerDecay × distance / mean conduit
// length). The number of pores at a distance d grows as d², and d² e^(-3d/L)
// has its mean at d = L: the hops are as long as the conduits of the
// statistics on average.
constexpr double partnerDecay = 3.0;
// Cells of the grid are half the search radius wide (a search then reads
// about 16 r³ of the box instead of 27 r³ with cells of one radius), and
// never so small that there are more than a few cells per pore.
constexpr double cellsPerRadius = 2.0;
constexpr double maxCellsPerPore = 4.0;
constexpr double maxCellsPerAxis = 1 << 20;

bool finiteCentre(const Pore& pore)
{
    return std::isfinite(pore.x) && std::isfinite(pore.y) && std::isfinite(pore.z);
}

double distanceBetween(const Pore& a, const Pore& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    return std::sqrt((dz * dz + dx * dx) + dy * dy);
}

// The real pores that can still be drawn as partners, in cubic cells of a
// grid over the box. Insertion and removal keep a deterministic order in
// each cell, so the same run visits candidates in the same order.
class PartnerGrid {
public:
    PartnerGrid(const Network& network, double radius) : pores(network.pores)
    {
        const double lengths[3] = {network.lengthX, network.lengthY, network.lengthZ};
        const double volume = lengths[0] * lengths[1] * lengths[2];
        const double smallest = std::cbrt(volume / (maxCellsPerPore * std::max(network.numPores, 1)));
        size = std::max(radius / cellsPerRadius, smallest);
        if (!(size > 0.0) || !std::isfinite(size)) {
            size = 1.0;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double along = std::ceil(lengths[axis] / size);
            counts[axis] = along >= 1.0 ? static_cast<int>(std::min(along, maxCellsPerAxis)) : 1;
        }
        cells.resize(static_cast<std::size_t>(counts[0]) * static_cast<std::size_t>(counts[1])
                     * static_cast<std::size_t>(counts[2]));
        const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
        slot.assign(poreCount, absent);
        cellOf.assign(poreCount, 0);
        for (std::size_t k = 0; k < poreCount; ++k) {
            if (pores[k].freeConnections >= 1) {
                insert(k);
            }
        }
    }

    void insert(std::size_t position)
    {
        const Pore& pore = pores[position];
        if (slot[position] != absent || !finiteCentre(pore)) {
            return;
        }
        const std::size_t cell = cellIndex(cellAlong(pore.x, 0), cellAlong(pore.y, 1), cellAlong(pore.z, 2));
        cellOf[position] = cell;
        slot[position] = static_cast<std::int32_t>(cells[cell].size());
        cells[cell].push_back(static_cast<std::int32_t>(position));
    }

    void remove(std::size_t position)
    {
        if (slot[position] == absent) {
            return;
        }
        std::vector<std::int32_t>& cell = cells[cellOf[position]];
        const auto at = static_cast<std::size_t>(slot[position]);
        cell[at] = cell.back();
        slot[static_cast<std::size_t>(cell[at])] = static_cast<std::int32_t>(at);
        cell.pop_back();
        slot[position] = absent;
    }

    // Calls visit(position, distance) for every pore in the grid within
    // `radius` of `pore`.
    template <typename Visit>
    void forEachWithin(const Pore& pore, double radius, Visit visit) const
    {
        if (!finiteCentre(pore)) {
            return;
        }
        const double centre[3] = {pore.x, pore.y, pore.z};
        int low[3];
        int high[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = cellAlong(centre[axis] - radius, axis);
            high[axis] = cellAlong(centre[axis] + radius, axis);
        }
        for (int i = low[0]; i <= high[0]; ++i) {
            for (int j = low[1]; j <= high[1]; ++j) {
                for (int k = low[2]; k <= high[2]; ++k) {
                    for (const std::int32_t other : cells[cellIndex(i, j, k)]) {
                        const auto position = static_cast<std::size_t>(other);
                        const double distance = distanceBetween(pore, pores[position]);
                        if (distance <= radius) {
                            visit(position, distance);
                        }
                    }
                }
            }
        }
    }

private:
    static constexpr std::int32_t absent = -1;

    int cellAlong(double value, int axis) const
    {
        const double cell = std::floor(value / size);
        if (!(cell >= 0.0)) {
            return 0;
        }
        return cell >= counts[axis] ? counts[axis] - 1 : static_cast<int>(cell);
    }
    std::size_t cellIndex(int i, int j, int k) const
    {
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(counts[1]) + static_cast<std::size_t>(j))
                   * static_cast<std::size_t>(counts[2])
               + static_cast<std::size_t>(k);
    }

    const std::vector<Pore>& pores;
    double size = 1.0;
    int counts[3] = {1, 1, 1};
    std::vector<std::vector<std::int32_t>> cells;
    std::vector<std::int32_t> slot;  // place in its cell, or absent
    std::vector<std::size_t> cellOf; // its cell while present
};

// A pore that can be drawn and its weight in the draw.
struct Partner {
    std::size_t position;
    double weight;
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

// One partner, drawn with probability weight / total; the list position.
std::size_t drawPartner(const std::vector<Partner>& partners, double total, MersenneTwister& generator)
{
    const double target = generator.nextUnit(total);
    double sum = 0.0;
    std::size_t last = 0;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        if (partners[k].weight > 0.0) {
            sum += partners[k].weight;
            last = k;
            if (target < sum) {
                return k;
            }
        }
    }
    return last; // target at the very top of the range
}

// The part of a partner's weight that depends on the pair: exp(-3 d / L),
// L the mean conduit length; with the size classes of the throat places,
// L is the sample's mean centre distance of throats between the two
// pores' classes.
class PairWeight {
public:
    PairWeight(const Network& network, double lengthScale, const std::vector<int>& poreClassArg)
        : classes(network.sizeClasses), poreClass(poreClassArg), defaultDecay(partnerDecay / lengthScale)
    {
        constexpr int n = SizeClasses::poreClassCount;
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                const double distance = poreClass.empty() ? 0.0 : network.sizeClasses.meanDistance(a, b);
                decays[a][b] = distance > 0.0 && std::isfinite(distance) ? partnerDecay / distance : defaultDecay;
            }
        }
    }

    double operator()(std::size_t i, std::size_t k, double distance) const
    {
        if (poreClass.empty()) {
            return portableExpOfNonPositive(-defaultDecay * distance);
        }
        return classes.distanceWeight(poreClass[i], poreClass[k], distance);
    }

private:
    const SizeClasses& classes;
    const std::vector<int>& poreClass;
    double defaultDecay;
    double decays[SizeClasses::poreClassCount][SizeClasses::poreClassCount] = {};
};

// The size class of every pore, when partners follow the throat places.
std::vector<int> poreClassesOf(const Network& network)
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

// Throats still to make between each pair of size classes: the sample's
// share of interior throats between them times the interior throats the
// pores ask for. A partner is drawn in two steps: its class, in proportion
// to what is left of that pair's quota (plus one, so that a pair used up or
// never seen in the sample can still be drawn when nothing else is near),
// among the classes with a candidate; then a candidate of that class, by
// its weight. So the throats fall between the classes as in the sample
// however the classes lie in space.
class ClassQuotas {
public:
    ClassQuotas(const Network& network, const std::vector<int>& poreClassArg) : poreClass(poreClassArg)
    {
        double ends = 0.0;
        for (std::size_t k = 0; k < network.pores.size() && k < static_cast<std::size_t>(network.numPores); ++k) {
            ends += std::max(network.pores[k].freeConnections, 0);
        }
        for (int a = 0; a < SizeClasses::poreClassCount; ++a) {
            for (int b = a; b < SizeClasses::poreClassCount; ++b) {
                left[SizeClasses::cellOf(a, b)] = network.sizeClasses.interiorShare(a, b) * ends * 0.5;
            }
        }
    }

    // A partner of pore i (its list position), or none when no weight is left.
    std::optional<std::size_t> draw(std::size_t i, const std::vector<Partner>& partners, MersenneTwister& generator) const
    {
        constexpr int n = SizeClasses::poreClassCount;
        double inClass[n] = {};
        for (const Partner& partner : partners) {
            inClass[poreClass[partner.position]] += partner.weight;
        }
        double classWeight[n] = {};
        double total = 0.0;
        for (int b = 0; b < n; ++b) {
            classWeight[b] = inClass[b] > 0.0 ? std::max(left[SizeClasses::cellOf(poreClass[i], b)], 0.0) + 1.0 : 0.0;
            total += classWeight[b];
        }
        if (!(total > 0.0)) {
            return std::nullopt;
        }
        const int chosen = drawIndex(classWeight, n, total, generator);
        const double target = generator.nextUnit(inClass[chosen]);
        double sum = 0.0;
        std::optional<std::size_t> last;
        for (std::size_t k = 0; k < partners.size(); ++k) {
            if (poreClass[partners[k].position] == chosen && partners[k].weight > 0.0) {
                sum += partners[k].weight;
                last = k;
                if (target < sum) {
                    return k;
                }
            }
        }
        return last; // target at the very top of the range
    }

    void joined(std::size_t i, std::size_t k) { left[SizeClasses::cellOf(poreClass[i], poreClass[k])] -= 1.0; }

private:
    static int drawIndex(const double* weights, int count, double total, MersenneTwister& generator)
    {
        const double target = generator.nextUnit(total);
        double sum = 0.0;
        int last = 0;
        for (int b = 0; b < count; ++b) {
            if (weights[b] > 0.0) {
                sum += weights[b];
                last = b;
                if (target < sum) {
                    return b;
                }
            }
        }
        return last;
    }

    const std::vector<int>& poreClass;
    double left[SizeClasses::cellCount] = {};
};

// One partner by weight alone; none when no weight is left.
std::optional<std::size_t> drawByWeight(const std::vector<Partner>& partners, MersenneTwister& generator)
{
    double total = 0.0;
    for (const Partner& partner : partners) {
        total += partner.weight;
    }
    if (!(total > 0.0)) {
        return std::nullopt;
    }
    return drawPartner(partners, total, generator);
}

} // namespace

// Each pore in its turn (a random order: the rows of a statistics file may
// come sorted by size, and the order of turns must not depend on it) draws
// partners until it is full or none is left. Candidates are the pores with a
// free connection within the search radius, not yet joined to it, whose
// sphere does not overlap its own; one is drawn with a weight of its free
// connections times exp(-3 d / L), L the mean conduit length. Weighting by
// free connections pairs the connections as a random matching does, so a
// pore that asks for many gets them wherever its turn comes, and the pores
// joined to it are not biased towards small or large ones. A pore left with
// free connections after its turn can still be drawn in later turns. With
// the size classes of the throat places (partnersFromEnds), the partner's
// class is drawn first by what is left of the sample's share of throats
// between the two classes (ClassQuotas), and the distance weight is the
// sample's distance band weight of those classes (SizeClasses).
void Network::makeInteriorThroatsByDraw(MersenneTwister& generator, PhaseObserver& observer)
{
    const double radius = connectionRadius();
    const double spacing = std::cbrt(lengthX * lengthY * lengthZ / std::max(numPores, 1));
    const double lengthScale = meanConduitLength > 0.0 && std::isfinite(meanConduitLength) ? meanConduitLength : spacing;
    const std::vector<int> poreClass = poreClassesOf(*this);
    const PairWeight pairWeight(*this, lengthScale, poreClass);
    std::optional<ClassQuotas> quotas =
        poreClass.empty() ? std::nullopt : std::optional<ClassQuotas>(std::in_place, *this, poreClass);

    PartnerGrid grid(*this, radius);
    // The pores each pore is joined to so far.
    std::vector<std::vector<int>> joined(static_cast<std::size_t>(std::max(numPores, 0)));
    // joinedTo[k] == i + 1 when pore k is already a neighbour of pore i.
    std::vector<std::size_t> joinedTo(static_cast<std::size_t>(std::max(numPores, 0)), 0);
    std::vector<Partner> partners;
    const std::vector<std::size_t> turns = randomTurns(numPores, generator);
    const PhaseProgress progress(observer, "connecting throats", turns.size());
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
        progress.at(turn);
        const std::size_t i = turns[turn];
        Pore& pore = pores[i];
        grid.remove(i);
        if (pore.freeConnections < 1) {
            continue;
        }
        for (const int neighbourId : joined[i]) {
            joinedTo[static_cast<std::size_t>(neighbourId - 1)] = i + 1;
        }
        partners.clear();
        grid.forEachWithin(pore, radius, [&](std::size_t k, double distance) {
            const Pore& other = pores[k];
            const double gap = (distance - pore.radius) - other.radius;
            if (joinedTo[k] != i + 1 && gap >= 0.0) {
                partners.push_back({k, other.freeConnections * pairWeight(i, k, distance)});
            }
        });
        while (pore.freeConnections >= 1 && !partners.empty()) {
            const std::optional<std::size_t> drawn =
                quotas ? quotas->draw(i, partners, generator) : drawByWeight(partners, generator);
            if (!drawn) {
                break;
            }
            const std::size_t k = partners[*drawn].position;
            if (quotas) {
                quotas->joined(i, k);
            }
            joinPores(pore, pores[k]);
            joined[i].push_back(pores[k].id);
            joined[k].push_back(pore.id);
            if (pores[k].freeConnections < 1) {
                grid.remove(k);
            }
            partners[*drawn] = partners.back();
            partners.pop_back();
        }
        if (pore.freeConnections >= 1) {
            grid.insert(i);
        }
    }
    progress.finished();
}

} // namespace eqnet

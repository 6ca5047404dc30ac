#include "flow/FlowingCluster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/Connectivity.h"

namespace eqnet {

namespace {

// Whether `id` names a pore marked flowing (0 or more in `unknownOfPore`).
bool isFlowingPore(const Network& network, const std::vector<int>& unknownOfPore, int id)
{
    // The kind is tested first because the reservoir ids 0 and -1 would index before the start of
    // the vector.
    return endKind(network, id) == EndKind::pore && unknownOfPore[static_cast<std::size_t>(id - 1)] >= 0;
}

// Throats and pores are taken in pieces of this many, whatever the thread
// count.
constexpr std::size_t itemsPerPiece = 16384;

// The root of pore `k`'s set: the lowest pore of it once every union is
// made, as a set's root is linked only to a lower one.
int rootOf(std::vector<int>& parent, int k)
{
    for (;;) {
        std::atomic_ref<int> link(parent[static_cast<std::size_t>(k)]);
        int up = link.load(std::memory_order_relaxed);
        if (up == k) {
            return k;
        }
        const int upper = std::atomic_ref<int>(parent[static_cast<std::size_t>(up)]).load(std::memory_order_relaxed);
        if (upper != up) {
            link.compare_exchange_weak(up, upper, std::memory_order_relaxed); // path halving
        }
        k = upper;
    }
}

// Joins the sets of pores a and b, on any thread at the same time as others.
void unite(std::vector<int>& parent, int a, int b)
{
    for (;;) {
        a = rootOf(parent, a);
        b = rootOf(parent, b);
        if (a == b) {
            return;
        }
        if (a < b) {
            std::swap(a, b);
        }
        int expected = a;
        if (std::atomic_ref<int>(parent[static_cast<std::size_t>(a)])
                .compare_exchange_strong(expected, b, std::memory_order_relaxed)) {
            return;
        }
    }
}

// What two passes over the throats give: the sets of pores joined by
// interior throats (the same sets whatever the order of the unions) and the
// sets that touch the inlet (bit 1) and the outlet (bit 2), by root.
struct JoinedPores {
    std::vector<int> parent;
    std::vector<std::uint8_t> touches;
};

void unite(const Network& network, JoinedPores& joined, int threads)
{
    const std::size_t poreCount = joined.parent.size();
    parallelFor(poreCount, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            joined.parent[k] = static_cast<int>(k);
        }
    });
    parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t t = begin; t < end; ++t) {
                        const ThroatLink& link = network.throatLinks[t];
                        if (network.isPoreId(link.pore1) && network.isPoreId(link.pore2)) {
                            unite(joined.parent, link.pore1 - 1, link.pore2 - 1);
                        }
                    }
                });
}

void touch(const Network& network, JoinedPores& joined, int threads)
{
    parallelFor(network.throatLinks.size(), itemsPerPiece, threads,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t t = begin; t < end; ++t) {
                        const ThroatLink& link = network.throatLinks[t];
                        const bool first = network.isPoreId(link.pore1);
                        if (first == network.isPoreId(link.pore2)) {
                            continue;
                        }
                        const EndKind other = endKind(network, first ? link.pore2 : link.pore1);
                        if (other == EndKind::inlet || other == EndKind::outlet) {
                            const int pore = (first ? link.pore1 : link.pore2) - 1;
                            const auto root = static_cast<std::size_t>(rootOf(joined.parent, pore));
                            std::atomic_ref<std::uint8_t>(joined.touches[root])
                                .fetch_or(other == EndKind::inlet ? 1u : 2u, std::memory_order_relaxed);
                        }
                    }
                });
}

JoinedPores joinPores(const Network& network, int threads)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    JoinedPores joined;
    fillLarge(joined.parent, poreCount, 0, threads);
    unite(network, joined, threads);
    fillLarge(joined.touches, poreCount, std::uint8_t{0}, threads);
    touch(network, joined, threads);
    return joined;
}

// Marks the pores of the clusters that join the inlet to the outlet 0 in
// `unknownOfPore`, the others -1.
void markSpanningClusters(JoinedPores& joined, std::vector<int>& unknownOfPore, int threads)
{
    fillLarge(unknownOfPore, joined.parent.size(), -1, threads);
    parallelFor(unknownOfPore.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (joined.touches[static_cast<std::size_t>(rootOf(joined.parent, static_cast<int>(k)))] == 3) {
                unknownOfPore[k] = 0;
            }
        }
    });
}

// The box of the flowing pores' finite coordinates, by axis.
struct Bounds {
    std::array<double, 3> low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    std::array<double, 3> high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
};

std::array<double, 3> coordinatesOf(const Pore& pore)
{
    return {pore.x, pore.y, pore.z};
}

// Minima and maxima, so the same for any cut into pieces.
Bounds flowingBounds(const Network& network, const std::vector<int>& unknownOfPore, int threads)
{
    std::vector<Bounds> ofPiece((unknownOfPore.size() + itemsPerPiece - 1) / itemsPerPiece);
    parallelFor(unknownOfPore.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        Bounds& bounds = ofPiece[begin / itemsPerPiece];
        for (std::size_t k = begin; k < end; ++k) {
            const std::array<double, 3> at = coordinatesOf(network.pores[k]);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                if (unknownOfPore[k] >= 0 && std::isfinite(at[axis])) {
                    bounds.low[axis] = std::min(bounds.low[axis], at[axis]);
                    bounds.high[axis] = std::max(bounds.high[axis], at[axis]);
                }
            }
        }
    });
    Bounds all;
    for (const Bounds& bounds : ofPiece) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            all.low[axis] = std::min(all.low[axis], bounds.low[axis]);
            all.high[axis] = std::max(all.high[axis], bounds.high[axis]);
        }
    }
    return all;
}

// The low 21 bits of `v` moved to every third bit (bit i to bit 3i).
std::uint64_t spreadBits(std::uint64_t v)
{
    v &= 0x1fffffu;
    v = (v | v << 32u) & 0x1f00000000ffffu;
    v = (v | v << 16u) & 0x1f0000ff0000ffu;
    v = (v | v << 8u) & 0x100f00f00f00f00fu;
    v = (v | v << 4u) & 0x10c30c30c30c30c3u;
    v = (v | v << 2u) & 0x1249249249249249u;
    return v;
}

// Each flowing pore's key: the place of its cell along a Morton curve over
// a grid of equal cubes on the flowing pores' box, then its index; the
// pores left out get the largest key. Cell places and indices share the 64
// bits, the cells as fine as the bits left over allow.
class SpatialKeys {
public:
    SpatialKeys(const Bounds& bounds, std::size_t poreCount) : low(bounds.low)
    {
        while (poreBits < 63 && (std::uint64_t{1} << poreBits) < poreCount) {
            ++poreBits;
        }
        cellBits = std::min(21u, (64u - poreBits) / 3u);
        double extent = 0.0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            extent = std::max(extent, bounds.high[axis] - bounds.low[axis]);
        }
        const auto cells = static_cast<double>(std::uint64_t{1} << cellBits);
        cellsPerLength = extent > 0.0 && std::isfinite(extent) ? cells / extent : 0.0;
    }
    std::uint64_t of(const Pore& pore, std::size_t index) const
    {
        const std::array<double, 3> at = coordinatesOf(pore);
        std::uint64_t cell = 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            cell |= spreadBits(cellOf(at[axis], axis)) << (2u - axis);
        }
        return cell << poreBits | index;
    }
    std::size_t indexOf(std::uint64_t key) const { return key & ((std::uint64_t{1} << poreBits) - 1u); }

private:
    std::uint64_t cellOf(double coordinate, std::size_t axis) const
    {
        const double place = (coordinate - low[axis]) * cellsPerLength;
        const auto last = static_cast<double>((std::uint64_t{1} << cellBits) - 1u);
        // Not finite or outside the box (cannot be for a flowing pore): the
        // nearest cell, the first for not a number.
        return place > 0.0 ? static_cast<std::uint64_t>(std::min(place, last)) : 0u;
    }

    std::array<double, 3> low;
    unsigned poreBits = 1;
    unsigned cellBits = 0;
    double cellsPerLength = 0.0;
};

// Numbers the flowing pores (marked 0 in `unknownOfPore`, the others -1)
// in the order of their keys: near pores get near numbers, so the solver's
// blocks and aggregates of consecutive unknowns hold neighbours.
int numberInSpace(const Network& network, std::vector<int>& unknownOfPore, int threads)
{
    const SpatialKeys keys(flowingBounds(network, unknownOfPore, threads), unknownOfPore.size());
    std::vector<std::uint64_t> order;
    fillLarge(order, unknownOfPore.size(), std::uint64_t{0}, threads);
    parallelFor(order.size(), itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            order[k] = unknownOfPore[k] >= 0 ? keys.of(network.pores[k], k) : ~std::uint64_t{0};
        }
    });
    // The keys of flowing pores differ, those left out are equal: the
    // sorted order is the same however the sort cuts its work.
    parallelSort(order, std::less<>(), threads);
    const auto flowing
        = static_cast<std::size_t>(std::lower_bound(order.begin(), order.end(), ~std::uint64_t{0}) - order.begin());
    parallelFor(flowing, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            unknownOfPore[keys.indexOf(order[k])] = static_cast<int>(k);
        }
    });
    return static_cast<int>(flowing);
}

// Counts the flowing and the left-out throats: those of a flowing pore or
// between the two reservoirs flow.
void countThroats(const Network& network, FlowingCluster& flowing, int threads)
{
    auto flowingEnd = [&](int id) { return isFlowingPore(network, flowing.unknownOfPore, id); };
    const std::size_t count = network.throatLinks.size();
    std::vector<std::int64_t> flowingOfPiece((count + itemsPerPiece - 1) / itemsPerPiece, 0);
    parallelFor(count, itemsPerPiece, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::int64_t inPiece = 0;
        for (std::size_t t = begin; t < end; ++t) {
            const ThroatLink& link = network.throatLinks[t];
            const EndKind kind1 = endKind(network, link.pore1);
            const EndKind kind2 = endKind(network, link.pore2);
            const bool betweenReservoirs = (kind1 == EndKind::inlet && kind2 == EndKind::outlet)
                || (kind1 == EndKind::outlet && kind2 == EndKind::inlet);
            if (betweenReservoirs || flowingEnd(link.pore1) || flowingEnd(link.pore2)) {
                ++inPiece;
            }
        }
        flowingOfPiece[begin / itemsPerPiece] = inPiece;
    });
    for (const std::int64_t inPiece : flowingOfPiece) {
        flowing.flowingThroats += inPiece;
    }
    flowing.leftOutThroats = static_cast<std::int64_t>(count) - flowing.flowingThroats;
}

} // namespace

FlowingCluster findFlowingCluster(const Network& network, int threads)
{
    FlowingCluster flowing;
    {
        JoinedPores joined = joinPores(network, threads);
        markSpanningClusters(joined, flowing.unknownOfPore, threads);
        flowing.unknowns = numberInSpace(network, flowing.unknownOfPore, threads);
    }
    flowing.flowingPores = flowing.unknowns;
    flowing.leftOutPores = static_cast<std::int64_t>(flowing.unknownOfPore.size()) - flowing.flowingPores;
    countThroats(network, flowing, threads);
    return flowing;
}

} // namespace eqnet

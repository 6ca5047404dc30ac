#include "network/ThroatsByCellAndEnd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "base/RunError.h"
#include "network/NetworkGenerator.h"
#include "network/SizeClasses.h"

namespace eqnet {

namespace {

constexpr std::size_t itemsPerChunk = std::size_t{1} << 16;
// Widest digit of a counting pass: its counts per chunk stay in the cache.
constexpr int widestDigit = 11;

std::size_t chunksOf(std::size_t count)
{
    return (count + itemsPerChunk - 1) / itemsPerChunk;
}

// The bits of an end, -0 taken as +0, so that equal ends have equal bits.
std::uint64_t bitsOf(double end)
{
    return std::bit_cast<std::uint64_t>(end == 0.0 ? 0.0 : end);
}

// No end is a NaN: these bits mark an empty slot.
constexpr std::uint64_t emptySlot = 0x7FF8000000000000ULL;

std::size_t hashOf(std::uint64_t bits)
{
    bits ^= bits >> 29;
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 24);
}

// The distinct ends among those added; the slots double whenever they are
// half full, so that they stay as few as the ends are.
class DistinctEnds {
public:
    std::vector<std::uint64_t> ends;

    void add(std::uint64_t bits)
    {
        if (2 * (ends.size() + 1) > slots.size()) {
            grow();
        }
        std::uint64_t& slot = slots[slotOf(bits)];
        if (slot == emptySlot) {
            slot = bits;
            ends.push_back(bits);
        }
    }
    void dropSlots() { releaseMemory(slots); }

private:
    std::size_t slotOf(std::uint64_t bits) const
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = hashOf(bits) & mask;
        while (slots[slot] != emptySlot && slots[slot] != bits) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    void grow()
    {
        slots.assign(std::max<std::size_t>(1024, 2 * slots.size()), emptySlot);
        for (const std::uint64_t bits : ends) {
            slots[slotOf(bits)] = bits;
        }
    }

    std::vector<std::uint64_t> slots;
};

// The distinct radii of the pores and reservoirs (those that are numbers)
// and minus infinity, each with its rank, the widest 0.
class EndRanks {
public:
    EndRanks(const std::vector<Pore>& pores, int threads)
    {
        std::vector<DistinctEnds> distinct(chunksOf(pores.size()));
        parallelFor(pores.size(), itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            DistinctEnds& own = distinct[begin / itemsPerChunk];
            for (std::size_t k = begin; k < end; ++k) {
                if (!std::isnan(pores[k].radius)) {
                    own.add(bitsOf(pores[k].radius));
                }
            }
            own.dropSlots();
        });
        DistinctEnds all;
        all.add(bitsOf(-INFINITY));
        for (DistinctEnds& chunk : distinct) {
            for (const std::uint64_t bits : chunk.ends) {
                all.add(bits);
            }
            releaseMemory(chunk.ends);
        }
        all.dropSlots();
        widestFirst.resize(all.ends.size());
        std::transform(all.ends.begin(), all.ends.end(), widestFirst.begin(),
                       [](std::uint64_t bits) { return std::bit_cast<double>(bits); });
        releaseMemory(all.ends);
        parallelSort(widestFirst, std::greater<double>(), threads);
        slots.assign(std::bit_ceil(2 * widestFirst.size()), {emptySlot, 0});
        for (std::size_t rank = 0; rank < widestFirst.size(); ++rank) {
            const std::uint64_t bits = bitsOf(widestFirst[rank]);
            slots[slotOf(bits)] = {bits, static_cast<std::uint32_t>(rank)};
        }
    }

    std::vector<double> widestFirst;

    std::uint32_t of(double radius) const { return slots[slotOf(bitsOf(radius))].rank; }

private:
    struct Slot {
        std::uint64_t bits;
        std::uint32_t rank;
    };
    std::size_t slotOf(std::uint64_t bits) const
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = hashOf(bits) & mask;
        while (slots[slot].bits != emptySlot && slots[slot].bits != bits) {
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    std::vector<Slot> slots;
};

// Each pore's (and reservoir's) rank, or `notANumber` for a radius that is
// not one, and below it in `classBits` bits its size class.
constexpr int classBits = 3;
static_assert(SizeClasses::reservoirClass < (1 << classBits));
// Ranks (and the one for a radius that is not a number) fit in the pores'
// keys, and above them the cells' bits in the throats' keys.
constexpr std::size_t mostRanks = std::size_t{1} << 28;
static_assert(SizeClasses::cellCount <= 16);

std::vector<std::uint32_t> poreKeysOf(const NetworkGenerator& network, const EndRanks& ranks,
                                      const SizeClasses* classes, std::uint32_t notANumber, int threads)
{
    std::vector<std::uint32_t> keys;
    fillLarge(keys, network.pores.size(), 0u, threads);
    parallelFor(keys.size(), itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const double radius = network.pores[k].radius;
            const std::uint32_t rank = std::isnan(radius) ? notANumber : ranks.of(radius);
            const bool pore = network.isPoreId(static_cast<int>(k) + 1);
            const int sizeClass = classes == nullptr ? 0
                : pore                               ? classes->classOf(radius)
                                                     : SizeClasses::reservoirClass;
            keys[k] = rank << classBits | static_cast<std::uint32_t>(sizeClass);
        }
    });
    return keys;
}

// One counting pass over `digit` bits from `shift` up: each chunk counts its
// keys by digit, then puts them (and their positions) behind those of the
// smaller digits and, within a digit, behind those of the chunks before it.
// The first pass takes the positions in order.
struct CountingPass {
    int shift;
    int digit;
    bool first;
};

void countingPass(const CountingPass& pass, const std::vector<std::uint32_t>& keys,
                  const std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& keysOut,
                  std::vector<std::uint32_t>& positionsOut, int threads)
{
    const std::size_t count = keys.size();
    const std::size_t buckets = std::size_t{1} << pass.digit;
    const std::uint32_t mask = static_cast<std::uint32_t>(buckets - 1);
    const std::size_t chunks = chunksOf(count);
    std::vector<std::uint32_t> next(chunks * buckets, 0);
    parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t* counts = next.data() + begin / itemsPerChunk * buckets;
        for (std::size_t k = begin; k < end; ++k) {
            ++counts[(keys[k] >> pass.shift) & mask];
        }
    });
    std::uint32_t placed = 0;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            placed += std::exchange(next[chunk * buckets + bucket], placed);
        }
    }
    parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t* at = next.data() + begin / itemsPerChunk * buckets;
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint32_t to = at[(keys[k] >> pass.shift) & mask]++;
            positionsOut[to] = pass.first ? static_cast<std::uint32_t>(k) : positions[k];
            keysOut[to] = keys[k];
        }
    });
}

// Orders `keys` (`bits` wide) and their positions, equal keys in position
// order: counting passes from the lowest digit up, each keeping the order of
// the one before.
void orderByKey(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& positions, int bits, int threads)
{
    const std::size_t count = keys.size();
    std::vector<std::uint32_t> keysOut;
    std::vector<std::uint32_t> positionsOut;
    fillLarge(positions, count, 0u, threads);
    if (bits == 0) {
        parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                positions[k] = static_cast<std::uint32_t>(k);
            }
        });
        return;
    }
    fillLarge(keysOut, count, 0u, threads);
    fillLarge(positionsOut, count, 0u, threads);
    const int passes = (bits + widestDigit - 1) / widestDigit;
    const int digit = (bits + passes - 1) / passes;
    for (int pass = 0; pass < passes; ++pass) {
        countingPass({pass * digit, digit, pass == 0}, keys, positions, keysOut, positionsOut, threads);
        keys.swap(keysOut);
        positions.swap(positionsOut);
    }
}

// Each throat's key: its cell above the rank of its narrower end.
std::vector<std::size_t> throatKeys(const NetworkGenerator& network, const std::vector<std::uint32_t>& poreKeys,
                                    std::uint32_t notANumber, std::uint32_t negativeInfinity, int rankBits,
                                    std::size_t cells, std::vector<std::uint32_t>& keys, int threads)
{
    const std::size_t count = network.throatLinks.size();
    std::vector<std::size_t> cellCounts(chunksOf(count) * cells, 0);
    fillLarge(keys, count, 0u, threads);
    parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t* counts = cellCounts.data() + begin / itemsPerChunk * cells;
        for (std::size_t t = begin; t < end; ++t) {
            const ThroatLink& link = network.throatLinks[t];
            const std::uint32_t key1 = poreKeys[static_cast<std::size_t>(link.pore1 - 1)];
            const std::uint32_t key2 = poreKeys[static_cast<std::size_t>(link.pore2 - 1)];
            const std::uint32_t rank1 = key1 >> classBits;
            const std::uint32_t rank2 = key2 >> classBits;
            // The smaller radius is the larger rank.
            const std::uint32_t rank = rank1 == notANumber ? negativeInfinity
                : rank2 == notANumber                      ? rank1
                                                           : std::max(rank1, rank2);
            const std::uint32_t mask = (1u << classBits) - 1;
            const std::size_t cell
                = cells == 1 ? 0 : SizeClasses::cellOf(static_cast<int>(key1 & mask), static_cast<int>(key2 & mask));
            keys[t] = static_cast<std::uint32_t>(cell) << rankBits | rank;
            ++counts[cell];
        }
    });
    return cellCounts;
}

} // namespace

ThroatsByCellAndEnd throatsByCellAndEnd(const NetworkGenerator& network, const SizeClasses* classes, int threads)
{
    const std::size_t cells = classes == nullptr ? 1 : SizeClasses::cellCount;
    ThroatsByCellAndEnd ordered;
    std::vector<std::size_t> cellCounts;
    int bits = 0;
    {
        EndRanks ranks(network.pores, threads);
        if (ranks.widestFirst.size() >= mostRanks) {
            // Only a network of hundreds of millions of pores has as many.
            throw RunError("the pores take " + std::to_string(ranks.widestFirst.size())
                           + " distinct radii; expected fewer than 2^28 for the assignment of rows");
        }
        const auto distinct = static_cast<std::uint32_t>(ranks.widestFirst.size());
        const auto rankBits = static_cast<int>(std::bit_width(distinct - 1));
        bits = rankBits + static_cast<int>(std::bit_width(cells - 1));
        const std::vector<std::uint32_t> poreKeys = poreKeysOf(network, ranks, classes, distinct, threads);
        cellCounts = throatKeys(network, poreKeys, distinct, distinct - 1, rankBits, cells, ordered.keys, threads);
        ordered.widestFirst = std::move(ranks.widestFirst);
        ordered.rankMask = rankBits == 0 ? 0u : (std::uint32_t{1} << rankBits) - 1;
    }
    ordered.start.assign(cells + 1, 0);
    for (std::size_t k = 0; k < cellCounts.size(); ++k) {
        ordered.start[k % cells + 1] += cellCounts[k];
    }
    for (std::size_t cell = 0; cell < cells; ++cell) {
        ordered.start[cell + 1] += ordered.start[cell];
    }
    orderByKey(ordered.keys, ordered.throats, bits, threads);
    return ordered;
}

} // namespace eqnet

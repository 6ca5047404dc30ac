#include "network/ThroatsByCellAndEnd.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <utility>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "base/RunError.h"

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

// The rank of every distinct end, the widest 0.
class EndRanks {
public:
    EndRanks(const std::vector<double>& ends, int threads)
    {
        const std::size_t chunks = chunksOf(ends.size());
        std::vector<DistinctEnds> distinct(chunks);
        parallelFor(ends.size(), itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            DistinctEnds& own = distinct[begin / itemsPerChunk];
            for (std::size_t t = begin; t < end; ++t) {
                own.add(bitsOf(ends[t]));
            }
            own.dropSlots();
        });
        DistinctEnds all;
        for (DistinctEnds& chunk : distinct) {
            for (const std::uint64_t bits : chunk.ends) {
                all.add(bits);
            }
            releaseMemory(chunk.ends);
        }
        all.dropSlots();
        std::vector<double> widestFirst(all.ends.size());
        std::transform(all.ends.begin(), all.ends.end(), widestFirst.begin(),
                       [](std::uint64_t bits) { return std::bit_cast<double>(bits); });
        releaseMemory(all.ends);
        parallelSort(widestFirst, std::greater<double>(), threads);
        slots.assign(std::bit_ceil(std::max<std::size_t>(2 * widestFirst.size(), 2)), {emptySlot, 0});
        for (std::size_t rank = 0; rank < widestFirst.size(); ++rank) {
            const std::uint64_t bits = bitsOf(widestFirst[rank]);
            slots[slotOf(bits)] = {bits, static_cast<std::uint32_t>(rank)};
        }
        count = widestFirst.size();
    }

    std::size_t size() const { return count; }
    std::uint32_t of(double end) const { return slots[slotOf(bitsOf(end))].rank; }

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
    std::size_t count = 0;
};

// One counting pass over `digit` bits from `shift` up: each chunk counts its
// keys by digit, then puts them (and their positions) behind those of the
// smaller digits and, within a digit, behind those of the chunks before it.
// The first pass takes the positions in order; the last writes no keys.
struct CountingPass {
    int shift;
    int digit;
    bool first;
    bool last;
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
            if (!pass.last) {
                keysOut[to] = keys[k];
            }
        }
    });
}

// Positions by key (`bits` wide), equal keys in position order: counting
// passes from the lowest digit up, each keeping the order of the one before.
std::vector<std::uint32_t> positionsByKey(std::vector<std::uint32_t> keys, int bits, int threads)
{
    const std::size_t count = keys.size();
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> positionsOut;
    fillLarge(positionsOut, count, 0u, threads);
    if (bits == 0) {
        parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                positionsOut[k] = static_cast<std::uint32_t>(k);
            }
        });
        return positionsOut;
    }
    const int passes = (bits + widestDigit - 1) / widestDigit;
    const int digit = (bits + passes - 1) / passes;
    std::vector<std::uint32_t> keysOut;
    if (passes > 1) {
        fillLarge(keysOut, count, 0u, threads);
        fillLarge(positions, count, 0u, threads);
    }
    for (int pass = 0; pass < passes; ++pass) {
        countingPass({pass * digit, digit, pass == 0, pass == passes - 1}, keys, positions, keysOut, positionsOut,
                     threads);
        keys.swap(keysOut);
        positions.swap(positionsOut);
    }
    return positions;
}

} // namespace

ThroatsByCellAndEnd throatsByCellAndEnd(const std::vector<std::uint8_t>& cellOf, std::size_t cells,
                                        const std::vector<double>& ends, int threads)
{
    const std::size_t count = ends.size();
    ThroatsByCellAndEnd ordered{{}, {}, std::vector<std::size_t>(cells + 1, 0)};
    std::vector<std::uint32_t> keys;
    fillLarge(keys, count, 0u, threads);
    std::vector<std::size_t> cellCounts(chunksOf(count) * cells, 0);
    int bits = 0;
    {
        const EndRanks ranks(ends, threads);
        const auto rankBits = static_cast<int>(std::bit_width(std::max<std::size_t>(ranks.size(), 1) - 1));
        bits = rankBits + static_cast<int>(std::bit_width(cells - 1));
        if (bits > 32) {
            // Only a network of hundreds of millions of pores has as many.
            throw RunError("the throats' narrower ends take " + std::to_string(ranks.size())
                           + " distinct radii; expected fewer than 2^28 for the assignment of rows");
        }
        parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            std::size_t* counts = cellCounts.data() + begin / itemsPerChunk * cells;
            for (std::size_t t = begin; t < end; ++t) {
                const std::uint32_t cell = cellOf.empty() ? 0u : cellOf[t];
                keys[t] = (cell << rankBits) | ranks.of(ends[t]);
                ++counts[cell];
            }
        });
    }
    for (std::size_t k = 0; k < cellCounts.size(); ++k) {
        ordered.start[k % cells + 1] += cellCounts[k];
    }
    for (std::size_t cell = 0; cell < cells; ++cell) {
        ordered.start[cell + 1] += ordered.start[cell];
    }
    ordered.throats = positionsByKey(std::move(keys), bits, threads);
    fillLarge(ordered.ends, count, 0.0, threads);
    parallelFor(count, itemsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            ordered.ends[k] = ends[ordered.throats[k]];
        }
    });
    return ordered;
}

} // namespace eqnet

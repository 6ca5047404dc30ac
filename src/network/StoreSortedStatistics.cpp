#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

namespace {

// An unsigned key whose order is keyLess's order of radii: negative radii
// before positive ones by magnitude, -0 equal to +0, and every NaN last and
// equal to every other NaN.
std::uint64_t radiusKey(double radius)
{
    if (radius != radius) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const auto bits = std::bit_cast<std::uint64_t>(radius == 0.0 ? 0.0 : radius);
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    return (bits & signBit) != 0 ? ~bits : bits | signBit;
}

constexpr std::size_t prefetchDistance = 8;
constexpr std::size_t rowsPerChunk = 1 << 16;

// Bits of a key, `bits` of them from `shift` up, that number the buckets.
struct Digit {
    int shift = 0;
    int bits = 0;

    std::size_t count() const { return std::size_t{1} << bits; }
    std::size_t of(const ThroatDataRow& row) const
    {
        return static_cast<std::size_t>((radiusKey(row.radius) >> shift) & (count() - 1));
    }
};

// The digit of `bits` bits just below the highest bit in which the keys of
// the rows differ (all keys share the bits above it), so that the buckets
// follow the order of the keys; none when all keys are equal.
Digit leadingDigit(const ThroatDataRow* rows, std::size_t count, int bits, int threads = 1)
{
    const Stretches parts = stretchesOf(count, threads, rowsPerChunk);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extremes(parts.count,
                                                                  {std::numeric_limits<std::uint64_t>::max(), 0});
    parallelFor(count, parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        auto& [low, high] = extremes[begin / parts.size];
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint64_t key = radiusKey(rows[k].radius);
            low = std::min(low, key);
            high = std::max(high, key);
        }
    });
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t highest = 0;
    for (const auto& [low, high] : extremes) {
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
    }
    const int differing = static_cast<int>(std::bit_width(lowest ^ highest));
    if (differing == 0) {
        return {0, 0};
    }
    return {std::max(differing - bits, 0), std::min(bits, differing)};
}

// Moves every row into its bucket, in place (each row moves at most once, to
// the next free place of its bucket), and its file row along with it in
// `fileRow`. The order within a bucket is not kept here. Gives where each
// bucket starts, and the end.
std::vector<std::size_t> moveIntoBuckets(ThroatDataRow* rows, std::uint32_t* fileRow, std::size_t count,
                                         const Digit& digit)
{
    const std::size_t buckets = digit.count();
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        ++starts[digit.of(rows[k]) + 1];
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        starts[b + 1] += starts[b];
    }
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < starts[b + 1]) {
            const std::size_t place = next[b];
            std::size_t to = digit.of(rows[place]);
            if (to == b) {
                ++next[b];
                continue;
            }
            ThroatDataRow moving = rows[place];
            std::uint32_t movingRow = fileRow[place];
            while (to != b) {
                const std::size_t free = next[to]++;
                // Each bucket fills front to back: fetch its coming rows
                // early, as the moves hop from bucket to bucket.
                __builtin_prefetch(rows + std::min(free + prefetchDistance, count - 1), 1);
                std::swap(moving, rows[free]);
                std::swap(movingRow, fileRow[free]);
                to = digit.of(moving);
            }
            rows[place] = moving;
            fileRow[place] = movingRow;
            ++next[b];
        }
    }
    return starts;
}

// The first pass on threads, out of place: each chunk of rows counts its
// rows per bucket, then puts them, in their order, behind those of the
// chunks before it. `fileRow` is filled here. Gives where each bucket
// starts, and the end.
std::vector<std::size_t> moveIntoBucketsOnThreads(std::vector<ThroatDataRow>& rows, std::vector<std::uint32_t>& fileRow,
                                                  const Digit& digit, int threads)
{
    const std::size_t count = rows.size();
    const std::size_t buckets = digit.count();
    const std::size_t chunks = (count + rowsPerChunk - 1) / rowsPerChunk;
    std::vector<std::size_t> next(chunks * buckets, 0); // chunk after chunk
    parallelFor(count, rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t* counts = next.data() + begin / rowsPerChunk * buckets;
        for (std::size_t k = begin; k < end; ++k) {
            ++counts[digit.of(rows[k])];
        }
    });
    std::vector<std::size_t> starts(buckets + 1, 0);
    std::size_t place = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        starts[b] = place;
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            place += std::exchange(next[chunk * buckets + b], place);
        }
    }
    starts[buckets] = place;
    std::vector<ThroatDataRow> moved;
    reserveLargeOnThreads(moved, count, threads);
    moved.resize(count);
    parallelFor(count, rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::size_t* places = next.data() + begin / rowsPerChunk * buckets;
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t to = places[digit.of(rows[k])]++;
            moved[to] = rows[k];
            fileRow[to] = static_cast<std::uint32_t>(k);
        }
    });
    rows.swap(moved);
    return starts;
}

// One row of a bucket: its key, its row in the file and where it lies now.
struct Entry {
    std::uint64_t key;
    std::uint32_t fileRow;
    std::uint32_t place;
};

// Sorts the rows of one bucket by key, then file row, in place, and their
// file rows with them: the entries are sorted, then each cycle of the
// permutation is followed once.
void sortBucket(ThroatDataRow* rows, std::uint32_t* fileRow, std::size_t count, std::vector<Entry>& entries)
{
    entries.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        entries[k] = {radiusKey(rows[k].radius), fileRow[k], static_cast<std::uint32_t>(k)};
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key < b.key || (a.key == b.key && a.fileRow < b.fileRow);
    });
    for (std::size_t k = 0; k < count; ++k) {
        fileRow[k] = entries[k].fileRow;
    }
    for (std::size_t start = 0; start < count; ++start) {
        if (entries[start].place == start) {
            continue;
        }
        const ThroatDataRow first = rows[start];
        std::size_t place = start;
        for (;;) {
            const std::size_t from = entries[place].place;
            entries[place].place = static_cast<std::uint32_t>(place);
            if (from == start) {
                rows[place] = first;
                break;
            }
            rows[place] = rows[from];
            place = from;
        }
    }
}

// Buckets of a pass: few, so that the rows still to move into each stay in
// the cache. A bucket of up to this many rows is sorted directly.
constexpr int bitsPerPass = 8;
constexpr std::size_t rowsSortedDirectly = 64;

// Sorts rows whose keys share the bits above those that number their
// buckets: by further passes of buckets, each taking the next bits where
// the keys still differ, down to buckets small enough to sort directly.
void sortRange(ThroatDataRow* rows, std::uint32_t* fileRow, std::size_t count, std::vector<Entry>& entries)
{
    const Digit digit = count > rowsSortedDirectly ? leadingDigit(rows, count, bitsPerPass) : Digit{};
    if (digit.bits == 0) {
        sortBucket(rows, fileRow, count, entries);
        return;
    }
    const std::vector<std::size_t> starts = moveIntoBuckets(rows, fileRow, count, digit);
    for (std::size_t b = 0; b < digit.count(); ++b) {
        sortRange(rows + starts[b], fileRow + starts[b], starts[b + 1] - starts[b], entries);
    }
}

// Rows of equal radius keep their file order, so the order is the same on
// every machine and for every number of threads. Each row goes into its
// bucket of radii (buckets that follow the keys' order), then the buckets
// are sorted on the threads, each through smaller buckets within it, in
// place, taking 4 bytes a row besides them (and 16 for each row of the
// largest group of equal radii, if larger than 64). With `roomToSpare`, on
// threads, the first pass moves the rows into a new table, on all threads:
// a run that does not read the throat ends has its peak of memory later,
// when the pores are connected.
// Returns the file row of each sorted row.
std::vector<std::uint32_t> sortByRadiusKeepingFileOrder(std::vector<ThroatDataRow>& rows, int threads, bool roomToSpare)
{
    std::vector<std::uint32_t> fileRow;
    reserveLargeOnThreads(fileRow, rows.size(), threads);
    fileRow.resize(rows.size());
    if (rows.size() < 2) {
        return fileRow;
    }
    const Digit digit = leadingDigit(rows.data(), rows.size(), bitsPerPass, threads);
    const bool onThreads = roomToSpare && threads > 1 && rows.size() > rowsPerChunk;
    if (!onThreads) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            fileRow[k] = static_cast<std::uint32_t>(k);
        }
    }
    const std::vector<std::size_t> starts = onThreads
        ? moveIntoBucketsOnThreads(rows, fileRow, digit, threads)
        : moveIntoBuckets(rows.data(), fileRow.data(), rows.size(), digit);
    std::vector<std::vector<Entry>> scratch(parallelWorkers(digit.count(), 1, threads));
    parallelFor(digit.count(), 1, threads, [&](std::size_t worker, std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) {
            sortRange(rows.data() + starts[b], fileRow.data() + starts[b], starts[b + 1] - starts[b], scratch[worker]);
        }
    });
    return fileRow;
}

} // namespace

void NetworkGenerator::storeSortedStatistics(std::vector<PoreDataRow> poreRows, std::vector<ThroatDataRow> throatRows,
                                             int threads, std::vector<ThroatEndRow> throatEndRows)
{
    poreData = std::move(poreRows);
    throatData = std::move(throatRows);
    throatEnds.clear();
    throatEndFileRows.clear();
    std::vector<std::uint32_t> fileRows = sortByRadiusKeepingFileOrder(throatData, threads, throatEndRows.empty());
    // The places stay in the file's order, read through the sorted rows'
    // file rows: putting them in the table's order walks the permutation's
    // cycles one dependent load after another, on one thread.
    if (!throatEndRows.empty() && throatEndRows.size() == throatData.size()) {
        throatEnds = std::move(throatEndRows);
        throatEndFileRows = std::move(fileRows);
    }
}

} // namespace eqnet

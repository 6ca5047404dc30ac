#include "network/SizeClasses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/LargeArrays.h"
#include "base/Parallel.h"

namespace eqnet {

namespace {

// Keeps a band without sample throats from weighing zero, which would rule out its distances
// altogether.
constexpr double bandPrior = 0.5;

constexpr std::size_t rowsPerPart = std::size_t{1} << 16;

// Buckets of the radii by the top bits of their order: sign, exponent and
// the first bits of the mantissa, so that a quantile's bucket holds few.
constexpr int bucketBits = 16;
constexpr std::size_t bucketCount = std::size_t{1} << bucketBits;

std::size_t bucketOf(double radius)
{
    const auto bits = std::bit_cast<std::uint64_t>(radius);
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    const std::uint64_t ordered = (bits & signBit) != 0 ? ~bits : bits | signBit;
    return static_cast<std::size_t>(ordered >> (64 - bucketBits));
}

// How many finite radii each bucket holds: counted per worker on the
// threads, whole numbers that add up the same in any order.
std::vector<std::uint64_t> bucketCounts(const std::vector<PoreDataRow>& poreRows, int threads)
{
    const std::size_t workers = parallelWorkers(poreRows.size(), rowsPerPart, threads);
    std::vector<std::uint32_t> counts(workers * bucketCount, 0);
    parallelFor(poreRows.size(), rowsPerPart, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
        std::uint32_t* own = counts.data() + worker * bucketCount;
        for (std::size_t k = begin; k < end; ++k) {
            if (std::isfinite(poreRows[k].radius)) {
                ++own[bucketOf(poreRows[k].radius)];
            }
        }
    });
    std::vector<std::uint64_t> total(bucketCount, 0);
    for (std::size_t worker = 0; worker < workers; ++worker) {
        for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
            total[bucket] += counts[worker * bucketCount + bucket];
        }
    }
    return total;
}

// The finite radii of the rows that fall in `bucket` (in no set order).
std::vector<double> radiiIn(const std::vector<PoreDataRow>& poreRows, std::size_t bucket, int threads)
{
    std::vector<std::vector<double>> parts((poreRows.size() + rowsPerPart - 1) / rowsPerPart);
    parallelFor(poreRows.size(), rowsPerPart, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::vector<double>& own = parts[begin / rowsPerPart];
        for (std::size_t k = begin; k < end; ++k) {
            if (std::isfinite(poreRows[k].radius) && bucketOf(poreRows[k].radius) == bucket) {
                own.push_back(poreRows[k].radius);
            }
        }
    });
    std::vector<double> radii;
    for (const std::vector<double>& part : parts) {
        radii.insert(radii.end(), part.begin(), part.end());
    }
    return radii;
}

// Radii at the quantiles k / classes of the rows' finite radii (k = 1 ..
// classes - 1): the radius at place floor(k F / classes) of the F finite
// radii in ascending order. Only that radius's bucket is gathered and
// selected in, after the buckets are counted.
std::vector<double> quantileBounds(const std::vector<PoreDataRow>& poreRows, int classes, int threads)
{
    const std::vector<std::uint64_t> counts = bucketCounts(poreRows, threads);
    std::uint64_t finite = 0;
    for (const std::uint64_t count : counts) {
        finite += count;
    }
    if (finite == 0) {
        return {};
    }
    std::vector<double> bounds;
    std::size_t bucket = 0;
    std::uint64_t below = 0; // radii in the buckets before `bucket`
    std::vector<double> radii;
    for (int k = 1; k < classes; ++k) {
        const std::uint64_t place = finite * static_cast<std::uint64_t>(k) / static_cast<std::uint64_t>(classes);
        const std::size_t before = bucket;
        while (below + counts[bucket] <= place) {
            below += counts[bucket++];
        }
        if (radii.empty() || bucket != before) {
            radii = radiiIn(poreRows, bucket, threads);
        }
        const auto at = radii.begin() + static_cast<std::ptrdiff_t>(place - below);
        std::nth_element(radii.begin(), at, radii.end());
        bounds.push_back(*at);
    }
    return bounds;
}

} // namespace

namespace {

constexpr std::size_t pairs = SizeClasses::poreClassCount * SizeClasses::poreClassCount;

} // namespace

// Chunks of rows (their size set by the row count alone), each classed and
// counted on a thread: counts are whole numbers, the same in any order.
std::size_t SizeClasses::InteriorPlaces::rowsPerChunk() const
{
    return std::max(std::size_t{1} << 16, pair.size() / 64);
}

// The class pair (a · poreClassCount + b, a the class of radius1) and the
// centre distance of every row's place that is interior with a finite
// distance, and how many of each pair each chunk holds.
SizeClasses::InteriorPlaces SizeClasses::interiorPlacesOf(const PlacesInRowOrder& ends) const
{
    const int threads = ends.threadCount();
    InteriorPlaces places;
    fillLarge(places.pair, ends.size(), std::uint8_t{0}, threads);
    fillLarge(places.distance, ends.size(), 0.0, threads);
    const std::size_t perChunk = places.rowsPerChunk();
    places.chunkCounts.assign((ends.size() + perChunk - 1) / perChunk * pairs, 0);
    parallelFor(ends.size(), perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t* counts = places.chunkCounts.data() + begin / perChunk * pairs;
        ends.forRows(begin, end, [&](std::size_t r, const ThroatEndRow& row) {
            places.distance[r] = row.distance;
            if (row.side != 0 || !std::isfinite(row.distance)) {
                places.pair[r] = notCounted;
                return;
            }
            const std::size_t at = index(classOf(row.radius1), classOf(row.radius2));
            places.pair[r] = static_cast<std::uint8_t>(at);
            ++counts[at];
        });
    });
    return places;
}

// The sums of the distances run over the rows in the table's order, on the
// calling thread, as their last bits depend on it; what they read of the
// places was gathered on the threads.
SizeClasses::SizeClasses(const std::vector<PoreDataRow>& poreRows, const PlacesInRowOrder& ends)
    : SizeClasses(poreRows, ends.threadCount())
{
    countPlaces(interiorPlacesOf(ends), ends.threadCount());
}

SizeClasses::SizeClasses(const std::vector<PoreDataRow>& poreRows, int threads)
    : bounds(quantileBounds(poreRows, poreClassCount, threads)), shares(cellCount, 0.0), distances(pairs, 0.0),
      bandWeights(pairs * distanceBands, bandPrior)
{
}

std::uint8_t SizeClasses::pairOfCell(std::size_t cell)
{
    for (int a = 0; a < poreClassCount; ++a) {
        for (int b = a; b < poreClassCount; ++b) {
            if (cellOf(a, b) == cell) {
                return static_cast<std::uint8_t>(index(a, b));
            }
        }
    }
    return notCounted;
}

void SizeClasses::countPlaces(const InteriorPlaces& places, int threads)
{
    shares.assign(cellCount, 0.0);
    std::vector<double> count(pairs, 0.0);
    double interior = 0.0;
    for (std::size_t chunk = 0; chunk * pairs < places.chunkCounts.size(); ++chunk) {
        for (std::size_t at = 0; at < pairs; ++at) {
            const double rows = places.chunkCounts[chunk * pairs + at];
            const auto a = static_cast<int>(at / poreClassCount);
            const auto b = static_cast<int>(at % poreClassCount);
            shares[cellOf(a, b)] += rows;
            count[index(a, b)] += rows;
            count[index(b, a)] += rows;
            interior += rows;
        }
    }
    std::vector<double> distanceSum(pairs, 0.0);
    double allDistances = 0.0;
    for (std::size_t r = 0; r < places.pair.size(); ++r) {
        const std::uint8_t at = places.pair[r];
        if (at == notCounted) {
            continue;
        }
        const double distance = places.distance[r];
        distanceSum[at] += distance;
        distanceSum[index(at % poreClassCount, at / poreClassCount)] += distance;
        allDistances += distance;
    }
    for (double& share : shares) {
        share = interior > 0.0 ? share / interior : 0.0;
    }
    distances.assign(pairs, interior > 0.0 ? allDistances / interior : 0.0);
    for (std::size_t at = 0; at < pairs; ++at) {
        if (count[at] > 0.0) {
            distances[at] = distanceSum[at] / count[at];
        }
    }
    fillBandWeights(places, interior > 0.0 ? allDistances / interior : 0.0, threads);
}

void SizeClasses::fillBandWeights(const InteriorPlaces& places, double meanOfAll, int threads)
{
    constexpr std::size_t slots = pairs * distanceBands;
    bandWidth = meanOfAll / 4.0;
    bandWeights.assign(slots, bandPrior);
    if (!(bandWidth > 0.0) || !std::isfinite(bandWidth)) {
        return;
    }
    const std::size_t perChunk = places.rowsPerChunk();
    const std::size_t chunks = (places.pair.size() + perChunk - 1) / perChunk;
    std::vector<std::uint32_t> counts(chunks * slots, 0);
    parallelFor(places.pair.size(), perChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::uint32_t* chunkCounts = counts.data() + begin / perChunk * slots;
        for (std::size_t r = begin; r < end; ++r) {
            const std::uint8_t at = places.pair[r];
            const double distance = places.distance[r];
            if (at == notCounted || distance < 0.0) {
                continue;
            }
            const auto band = static_cast<std::size_t>(std::min(distance / bandWidth, distanceBands - 1.0));
            const std::size_t a = at / poreClassCount;
            const std::size_t b = at % poreClassCount;
            ++chunkCounts[at * distanceBands + band];
            if (a != b) {
                ++chunkCounts[(b * poreClassCount + a) * distanceBands + band];
            }
        }
    });
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        for (std::size_t slot = 0; slot < slots; ++slot) {
            bandWeights[slot] += counts[chunk * slots + slot];
        }
    }
    for (std::size_t at = 0; at < pairs; ++at) {
        for (std::size_t band = 0; band < distanceBands; ++band) {
            const double inner = static_cast<double>(band);
            const double outer = inner + 1.0;
            bandWeights[at * distanceBands + band] /= outer * outer * outer - inner * inner * inner;
        }
    }
}

double SizeClasses::distanceWeight(int a, int b, double distance) const
{
    const double width = distanceBandWidth();
    // Every distance then weighs the same, and the division below is avoided.
    if (width == 0.0) {
        return 1.0;
    }
    return bandWeight(a, b, bandAlong(distance / width));
}

std::vector<double> SizeClasses::slabWidths(const PlacesInRowOrder& ends, double width) const
{
    std::vector<double> sum(poreClassCount, 0.0);
    std::vector<double> count(poreClassCount, 0.0);
    double sumOfAll = 0.0;
    double countOfAll = 0.0;
    ends.forEach([&](std::size_t, const ThroatEndRow& row) {
        if (row.side == 0 || !std::isfinite(row.distance)) {
            return;
        }
        const auto c = static_cast<std::size_t>(classOf(row.radius1));
        sum[c] += row.distance;
        count[c] += 1.0;
        sumOfAll += row.distance;
        countOfAll += 1.0;
    });
    std::vector<double> widths(poreClassCount, width);
    if (!(sumOfAll > 0.0)) {
        return widths;
    }
    const double meanOfAll = sumOfAll / countOfAll;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (count[c] > 0.0) {
            widths[c] = width * (sum[c] / count[c] / meanOfAll);
        }
    }
    return widths;
}

int SizeClasses::classOf(double radius) const
{
    // A radius equal to a bound belongs to the class above it: with bounds 1, 2, 3, radius 2 is in
    // class 2. NaN compares below no bound and so lands in the last class.
    return static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), radius) - bounds.begin());
}

std::size_t SizeClasses::cellOf(int a, int b)
{
    // Ordering the pair makes (a, b) and (b, a) share a cell. With 5 classes the rows start at 0,
    // 5, 9, 12 and 14, so the pair (3, 1) is cell 5 + 2 = 7.
    const auto low = static_cast<std::size_t>(std::min(a, b));
    const auto high = static_cast<std::size_t>(std::max(a, b));
    // Cells of the pairs (low, high), low <= high, row by row of low.
    return low * (2 * (poreClassCount + 1) - low + 1) / 2 + (high - low);
}

std::size_t SizeClasses::cellOf(const ThroatEndRow& row) const
{
    // For a boundary throat radius1 is the pore's and radius2 is not used; the reservoir's class
    // stands in for the second pore.
    if (row.side != 0) {
        return cellOf(classOf(row.radius1), reservoirClass);
    }
    return cellOf(classOf(row.radius1), classOf(row.radius2));
}

} // namespace eqnet

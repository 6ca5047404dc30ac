#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "base/LargeArrays.h"
#include "base/WorkerPool.h"

namespace eqnet {

// The number of workers parallelFor uses for `count` items in chunks of `grain`.
inline std::size_t parallelWorkers(std::size_t count, std::size_t grain, int threads)
{
    const std::size_t chunks = (count + std::max<std::size_t>(grain, 1) - 1) / std::max<std::size_t>(grain, 1);
    return std::clamp<std::size_t>(chunks, 1, static_cast<std::size_t>(std::max(threads, 1)));
}

// [0, count) cut into at most `threads` stretches of `size` items (at least
// `smallest`, so that small work stays on fewer threads): for steps that keep
// one partial result per stretch. Stretch k is [k·size, min((k+1)·size, count)).
struct Stretches {
    std::size_t size;
    std::size_t count;
};

inline Stretches stretchesOf(std::size_t count, int threads, std::size_t smallest)
{
    const auto parts = static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t size = std::max({(count + parts - 1) / parts, smallest, std::size_t{1}});
    return {size, (count + size - 1) / size};
}

// Runs body(worker, begin, end) over [0, count) in chunks of `grain` items,
// on up to `threads` threads of which the calling thread is one (the others
// from the process's worker pool, see WorkerPool.h). Chunks are handed out
// in increasing order to whichever worker is free, so a body must not
// depend on which worker runs it: results belong in slots of the item, and
// `worker` (0 .. threads-1) only picks scratch space. With one thread (or
// one chunk) everything runs on the caller, in order. The first exception
// a body throws is rethrown here once all workers have stopped.
template <class Body>
void parallelFor(std::size_t count, std::size_t grain, int threads, Body&& body)
{
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t chunks = (count + grain - 1) / grain;
    const std::size_t workers = parallelWorkers(count, grain, threads);
    if (workers == 1) {
        for (std::size_t begin = 0; begin < count; begin += grain) {
            body(std::size_t{0}, begin, std::min(begin + grain, count));
        }
        return;
    }
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](std::size_t worker) {
        try {
            for (std::size_t chunk = nextChunk++; chunk < chunks && !failed; chunk = nextChunk++) {
                const std::size_t begin = chunk * grain;
                body(worker, begin, std::min(begin + grain, count));
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            failed = true;
        }
    };
    using Work = decltype(work);
    shareWork(
        workers - 1, [](void* context, std::size_t worker) { (*static_cast<Work*>(context))(worker); }, &work);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// How many of the first `taken` elements of the merge of the sorted ranges
// a[0, aSize) and b[0, bSize) come from a, when the merge takes from a on
// ties, as std::merge does.
template <class Iterator, class Less>
std::size_t takenFromFirst(Iterator a, std::size_t aSize, Iterator b, std::size_t bSize, std::size_t taken, Less less)
{
    std::size_t low = taken > bSize ? taken - bSize : 0;
    std::size_t high = std::min(taken, aSize);
    while (low < high) {
        const std::size_t fromA = low + (high - low) / 2;
        const std::size_t fromB = taken - fromA;
        if (fromB > 0 && fromA < aSize
            && !less(b[static_cast<std::ptrdiff_t>(fromB - 1)], a[static_cast<std::ptrdiff_t>(fromA)])) {
            low = fromA + 1;
        } else {
            high = fromA;
        }
    }
    return low;
}

// Sorts `items` by `less` on up to `threads` threads: stretches are sorted
// at the same time, then merged pairwise, round after round, each merge cut
// into pieces that are merged at the same time. Elements that `less` leaves
// unordered may end in any order among themselves, which depends on the
// stretches and so on the thread count: give a total order (or one whose
// equivalent elements are identical) where that matters.
template <class T, class Less>
void parallelSort(std::vector<T>& items, Less less, int threads)
{
    constexpr std::size_t smallestStretch = 1 << 15;
    const Stretches parts = stretchesOf(items.size(), threads, smallestStretch);
    if (parts.count <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto at = [](std::vector<T>& v, std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(k); };
    parallelFor(items.size(), parts.size, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        std::sort(at(items, begin), at(items, end), less);
    });
    std::vector<T> merged;
    reserveLargeOnThreads(merged, items.size(), threads);
    merged.resize(items.size());
    for (std::size_t width = parts.size; width < items.size(); width *= 2) {
        const std::size_t pairs = (items.size() + 2 * width - 1) / (2 * width);
        const std::size_t piecesPerPair = std::max<std::size_t>(1, parts.count / pairs);
        parallelFor(pairs * piecesPerPair, 1, threads, [&](std::size_t, std::size_t first, std::size_t last) {
            for (std::size_t task = first; task < last; ++task) {
                const std::size_t begin = 2 * width * (task / piecesPerPair);
                const std::size_t middle = std::min(begin + width, items.size());
                const std::size_t end = std::min(begin + 2 * width, items.size());
                const std::size_t piece = task % piecesPerPair;
                const std::size_t outFirst = (end - begin) * piece / piecesPerPair;
                const std::size_t outLast = (end - begin) * (piece + 1) / piecesPerPair;
                const auto a = at(items, begin);
                const auto b = at(items, middle);
                const std::size_t aFirst = takenFromFirst(a, middle - begin, b, end - middle, outFirst, less);
                const std::size_t aLast = takenFromFirst(a, middle - begin, b, end - middle, outLast, less);
                std::merge(a + static_cast<std::ptrdiff_t>(aFirst), a + static_cast<std::ptrdiff_t>(aLast),
                           b + static_cast<std::ptrdiff_t>(outFirst - aFirst),
                           b + static_cast<std::ptrdiff_t>(outLast - aLast), at(merged, begin + outFirst), less);
            }
        });
        items.swap(merged);
    }
}

} // namespace eqnet

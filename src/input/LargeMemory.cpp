#include "input/LargeMemory.h"

#include <cstdint>
#include <utility>
#include <sys/mman.h>

#include "base/Parallel.h"

namespace eqnet {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t{1} << 21;
// Linux's advice to give pages for writing now (since Linux 5.14; older
// systems refuse it, and the pages come when first written, as ever).
constexpr int populateWrite = 23;

// The whole huge pages of [data, data + bytes).
std::pair<std::uintptr_t, std::uintptr_t> wholeHugePages(void* data, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    return {(begin + hugePageSize - 1) & ~(hugePageSize - 1), (begin + bytes) & ~(hugePageSize - 1)};
}

} // namespace

void adviseHugePages(void* data, std::size_t bytes)
{
    const auto [first, last] = wholeHugePages(data, bytes);
#ifdef MADV_HUGEPAGE
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

void populateOnThreads(void* data, std::size_t bytes, int threads)
{
    const auto range = wholeHugePages(data, bytes);
    const std::uintptr_t first = range.first;
    const std::uintptr_t last = range.second;
    if (threads <= 1 || last <= first) {
        return;
    }
    const std::size_t pages = (last - first) / hugePageSize;
    parallelFor(pages, 1, threads, [&](std::size_t, std::size_t from, std::size_t to) {
        ::madvise(reinterpret_cast<void*>(first + from * hugePageSize), (to - from) * hugePageSize, populateWrite);
    });
}

} // namespace eqnet

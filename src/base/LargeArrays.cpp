#include "base/LargeArrays.h"

#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/Parallel.h"

namespace eqnet {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t{1} << 21;
// Linux's advice to give pages for writing now (since Linux 5.14; older
// systems refuse it, and the pages come when first written, as ever).
constexpr int populateWrite = 23;

// The whole huge pages of [data, data + bytes).
std::pair<std::uintptr_t, std::uintptr_t> wholeHugePages(const void* data, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (data == nullptr) {
        return {0, 0};
    }
    return {(begin + hugePageSize - 1) & ~(hugePageSize - 1), (begin + bytes) & ~(hugePageSize - 1)};
}

} // namespace

void adviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto [first, last] = wholeHugePages(data, bytes);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // refused: ordinary pages
    }
#endif
}

void populateOnThreads([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes,
                       [[maybe_unused]] int threads)
{
#if defined(__linux__)
    const auto [first, last] = wholeHugePages(data, bytes);
    if (threads <= 1 || last <= first) {
        return;
    }
    const std::size_t pages = (last - first) / hugePageSize;
    parallelFor(pages, 1, threads, [&, begin = first](std::size_t, std::size_t from, std::size_t to) {
        ::madvise(reinterpret_cast<void*>(begin + from * hugePageSize), (to - from) * hugePageSize, populateWrite);
    });
#endif
}

} // namespace eqnet

#include "input/LargeMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace eqnet {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t{1} << 21;

} // namespace

void adviseHugePages(void* data, std::size_t bytes)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePageSize - 1);
#ifdef MADV_HUGEPAGE
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

} // namespace eqnet

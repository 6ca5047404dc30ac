#include "driver/MemoryPolicy.h"

#include <cstdlib> // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace eqnet {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    constexpr int largeBlock = 1 << 20;
    ::mallopt(M_MMAP_THRESHOLD, largeBlock);
#endif
}

} // namespace eqnet

#pragma once

#include <cstddef>
#include <vector>

#include "base/LargeArrays.h"

namespace eqnet {

// A vector of `count` value-initialised items whose memory the system gives
// on up to `threads` threads (huge pages where offered) before the items are
// cleared: on one thread, clearing fresh pages costs more than the filling
// that follows.
template <typename T>
std::vector<T> largeVectorOnThreads(std::size_t count, int threads)
{
    std::vector<T> items;
    reserveLarge(items, count);
    populateOnThreads(items.data(), count * sizeof(T), threads);
    items.resize(count);
    return items;
}

} // namespace eqnet

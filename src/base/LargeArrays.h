#pragma once

#include <cstddef>
#include <vector>

namespace eqnet {

// Asks the system to back the whole 2 MiB stretches of [data, data + bytes)
// with huge pages where it offers them on request (Linux). The phases reach
// all over their large arrays: fewer, larger pages mean fewer page faults
// and fewer misses in the translation of addresses. A hint only: no result
// changes, and pages touched already keep their size.
void adviseHugePages(const void* data, std::size_t bytes);

// Has the system give the whole huge pages of [data, data + bytes) their
// memory now, on up to `threads` threads at the same time, instead of on
// the one thread that first writes them: clearing fresh pages is most of
// the cost of filling a new table, and it can be shared. A hint too.
void populateOnThreads(const void* data, std::size_t bytes, int threads);

// Reserves room for `count` items and gives the huge-page hint for it,
// before any of the room is touched.
template <typename T>
void reserveLarge(std::vector<T>& items, std::size_t count)
{
    items.reserve(count);
    adviseHugePages(items.data(), items.capacity() * sizeof(T));
}

// Makes `items` `count` copies of `value`, its pages hinted huge and
// given on up to `threads` threads before they are written.
template <typename T>
void fillLarge(std::vector<T>& items, std::size_t count, const T& value, int threads)
{
    items.clear();
    reserveLarge(items, count);
    populateOnThreads(items.data(), count * sizeof(T), threads);
    items.assign(count, value);
}

} // namespace eqnet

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

// reserveLarge, and the room's pages given now on up to `threads` threads
// (populateOnThreads): for a table that is then filled on one thread, or
// set to one value, which would otherwise take every page's fault there.
template <typename T>
void reserveLargeOnThreads(std::vector<T>& items, std::size_t count, int threads)
{
    if (items.capacity() >= count) {
        return;
    }
    std::vector<T> fresh;
    reserveLarge(fresh, count);
    populateOnThreads(fresh.data(), count * sizeof(T), threads);
    fresh.assign(items.begin(), items.end());
    items.swap(fresh);
}

// Makes `items` `count` copies of `value`, with fresh room reserved as
// reserveLargeOnThreads does before it is written.
template <typename T>
void fillLarge(std::vector<T>& items, std::size_t count, const T& value, int threads)
{
    items.clear();
    reserveLargeOnThreads(items, count, threads);
    items.assign(count, value);
}

} // namespace eqnet

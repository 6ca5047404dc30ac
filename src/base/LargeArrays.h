#pragma once

#include <cstddef>
#include <vector>

namespace eqnet {

// Asks the system to back the whole 2 MB stretches of [data, data + bytes)
// with huge pages where it offers them on request (Linux). The phases reach
// all over their large arrays; fewer, larger pages mean fewer misses in the
// translation of addresses. A hint only: no result changes.
void adviseHugePages(const void* data, std::size_t bytes);

// Reserves room for `count` items and gives the hint for it, before any of
// the room is touched (pages touched already keep their size).
template <typename T>
void reserveLarge(std::vector<T>& items, std::size_t count)
{
    items.reserve(count);
    adviseHugePages(items.data(), items.capacity() * sizeof(T));
}

} // namespace eqnet

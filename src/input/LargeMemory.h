#pragma once

#include <cstddef>

namespace eqnet {

// Asks the system to back the whole huge pages (2 MiB) of [data, data +
// bytes) with huge pages before they are first touched: a table of millions
// of rows then costs a few hundred page faults instead of tens of thousands.
// Only advice: where the system has none to give, nothing changes.
void adviseHugePages(void* data, std::size_t bytes);

// Has the system give the whole huge pages of [data, data + bytes) their
// memory now, on up to `threads` threads at the same time, instead of on
// the one thread that first writes them: giving a page (clearing it) is
// most of the cost of a fresh table, and it can be shared. Only advice too.
void populateOnThreads(void* data, std::size_t bytes, int threads);

} // namespace eqnet

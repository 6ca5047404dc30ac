#pragma once

#include <cstddef>

namespace eqnet {

// Asks the system to back the whole huge pages (2 MiB) of [data, data +
// bytes) with huge pages before they are first touched: a table of millions
// of rows then costs a few hundred page faults instead of tens of thousands.
// Only advice: where the system has none to give, nothing changes.
void adviseHugePages(void* data, std::size_t bytes);

} // namespace eqnet

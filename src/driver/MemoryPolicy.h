#pragma once

namespace eqnet {

// Has every large block of memory (1 MiB and more) mapped on its own, so
// that it goes back to the system as soon as it is freed. By default the C
// library (glibc) raises that threshold whenever a large block is freed, and
// then keeps the phases' freed work arrays in its heap, where they add to
// the peak of the phases after them. Does nothing with other C libraries.
void keepLargeBlocksApart();

} // namespace eqnet

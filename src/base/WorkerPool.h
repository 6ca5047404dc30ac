#pragma once

#include <cstddef>

namespace eqnet {

// The threads that parallelFor shares its chunks with, started once and
// kept for the whole process (a run asks for work on threads about a
// thousand times; starting threads for each would cost more than many of
// those pieces of work).
//
// work(context, worker) runs on the calling thread as worker 0 and on up to
// `helpers` pool threads as workers 1 .. helpers, each at most once. Helpers
// join only while the caller is still at work, and the caller waits only
// for those that joined: so `work` must take its pieces from a counter
// shared by all until none are left, the caller alone being able to do all
// of them. That also keeps nested and simultaneous calls from waiting on
// each other. `work` must not throw.
void shareWork(std::size_t helpers, void (*work)(void* context, std::size_t worker), void* context);

} // namespace eqnet

#pragma once

#include <atomic>
#include <barrier>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace eqnet {

namespace detail {

// The first exception thrown on any of several threads, kept to be rethrown
// on the calling thread once they have all stopped.
class FirstFailure {
public:
    // Keeps the exception being handled unless one is kept already.
    void keep()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) {
            failure = std::current_exception();
        }
        failed = true;
    }
    bool happened() const { return failed; }
    void rethrow() const
    {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

private:
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex mutex;
};

// The rounds on the calling thread alone, items in order.
template <class Prepare, class Body>
void runRoundsInOrder(Prepare& prepare, Body& body)
{
    for (std::size_t count = prepare(); count > 0; count = prepare()) {
        for (std::size_t item = 0; item < count; ++item) {
            body(std::size_t{0}, item);
        }
    }
}

} // namespace detail

// Runs rounds of work on up to `threads` threads that stay up for all of
// them: before each round, prepare() runs on the calling thread alone and
// returns the number of items of the round (0 ends the rounds); then
// body(worker, item) runs for every item, on whichever worker is free. So a
// body must leave its result in a slot of the item; `worker` (0 ..
// threads-1) only picks scratch space. With one thread everything runs on
// the caller, in order. The first exception thrown is rethrown here once
// all workers have stopped.
template <class Prepare, class Body>
void parallelRounds(int threads, Prepare&& prepare, Body&& body)
{
    const auto workers = static_cast<std::size_t>(threads > 1 ? threads : 1);
    if (workers == 1) {
        detail::runRoundsInOrder(prepare, body);
        return;
    }
    std::barrier<> sync(static_cast<std::ptrdiff_t>(workers));
    std::atomic<std::size_t> nextItem{0};
    std::size_t count = 0;
    detail::FirstFailure failure;
    auto work = [&](std::size_t worker) {
        for (;;) {
            if (worker == 0) {
                try {
                    count = failure.happened() ? 0 : prepare();
                } catch (...) {
                    failure.keep();
                    count = 0;
                }
                nextItem = 0;
            }
            sync.arrive_and_wait();
            if (count == 0) {
                return;
            }
            try {
                for (std::size_t item = nextItem++; item < count && !failure.happened(); item = nextItem++) {
                    body(worker, item);
                }
            } catch (...) {
                failure.keep();
            }
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t worker = 1; worker < workers; ++worker) {
        try {
            helpers.emplace_back(work, worker);
        } catch (const std::system_error&) {
            sync.arrive_and_drop(); // a worker that never started: the others share its items
        }
    }
    work(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    failure.rethrow();
}

} // namespace eqnet

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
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

// The items of the rounds of parallelRounds, handed out to the threads.
// Rounds are numbered; a thread takes an item by raising the next item of
// the round it saw, so a thread that was away while a round began or ended
// takes nothing from a round it did not see. The round that is open and its
// next item share one word; the counts of the last two rounds are kept apart
// (a thread that read the open round's number reads its count, which is not
// overwritten before the round after next).
class RoundItems {
public:
    // Opens round `round` (1, 2, ...) of `count` items (0: no more rounds).
    void open(std::uint32_t round, std::size_t count)
    {
        counts[round & 1U].store(count, std::memory_order_relaxed);
        finished.store(0, std::memory_order_relaxed);
        state.store(static_cast<std::uint64_t>(round) << 32, std::memory_order_release);
        state.notify_all();
    }
    // Waits until a round after `seen` is open; returns its number.
    std::uint32_t awaitAfter(std::uint32_t seen) const
    {
        for (int spin = 0;; ++spin) {
            const std::uint64_t now = state.load(std::memory_order_acquire);
            if (static_cast<std::uint32_t>(now >> 32) != seen) {
                return static_cast<std::uint32_t>(now >> 32);
            }
            if (spin < spinsBeforeSleep) {
                std::this_thread::yield();
            } else {
                state.wait(now, std::memory_order_acquire);
            }
        }
    }
    std::size_t countOf(std::uint32_t round) const { return counts[round & 1U].load(std::memory_order_relaxed); }
    // The next item of round `round`, or none when that round has no more
    // to hand out (or is over).
    std::optional<std::size_t> take(std::uint32_t round)
    {
        std::uint64_t now = state.load(std::memory_order_acquire);
        for (;;) {
            const std::size_t item = now & 0xffffffffU;
            if (static_cast<std::uint32_t>(now >> 32) != round || item >= countOf(round)) {
                return std::nullopt;
            }
            if (state.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
                return item;
            }
        }
    }
    // One item of the open round is done.
    void done() { finished.fetch_add(1, std::memory_order_release); }
    // Waits until every item of round `round` is done.
    void awaitDone(std::uint32_t round) const
    {
        while (finished.load(std::memory_order_acquire) < countOf(round)) {
            std::this_thread::yield();
        }
    }

private:
    static constexpr int spinsBeforeSleep = 4096;

    std::atomic<std::uint64_t> state{0};
    std::atomic<std::size_t> counts[2] = {0, 0};
    std::atomic<std::size_t> finished{0};
};

// Takes items of round `round` and runs body(worker, item) on them until
// none is left; an exception is kept and ends the taking.
template <class Body>
void takeItems(RoundItems& items, std::uint32_t round, std::size_t worker, Body& body, FirstFailure& failure)
{
    while (const std::optional<std::size_t> item = items.take(round)) {
        try {
            if (!failure.happened()) {
                body(worker, *item);
            }
        } catch (...) {
            failure.keep();
        }
        items.done();
    }
}

} // namespace detail

// Runs rounds of work on up to `threads` threads that stay up for all of
// them: before each round, prepare() runs on the calling thread alone and
// returns the number of items of the round (0 ends the rounds; fewer than
// 2^32); then body(worker, item) runs for every item, on whichever worker
// takes it. So a body must leave its result in a slot of the item; `worker`
// (0 .. threads-1) only picks scratch space. A round ends when its items
// are done, not when every worker has come by: a worker the system keeps
// waiting holds up nothing but the item it has. With one thread everything
// runs on the caller, in order. The first exception thrown is rethrown here
// once all workers have stopped.
template <class Prepare, class Body>
void parallelRounds(int threads, Prepare&& prepare, Body&& body)
{
    const auto workers = static_cast<std::size_t>(threads > 1 ? threads : 1);
    if (workers == 1) {
        detail::runRoundsInOrder(prepare, body);
        return;
    }
    detail::RoundItems items;
    detail::FirstFailure failure;
    auto help = [&](std::size_t worker) {
        for (std::uint32_t round = 0;;) {
            round = items.awaitAfter(round);
            if (items.countOf(round) == 0) {
                return;
            }
            detail::takeItems(items, round, worker, body, failure);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    try {
        for (std::size_t worker = 1; worker < workers; ++worker) {
            helpers.emplace_back(help, worker);
        }
    } catch (const std::system_error&) {
        // fewer workers: those started share the items
    }
    for (std::uint32_t round = 1;; ++round) {
        std::size_t count = 0;
        try {
            count = failure.happened() ? 0 : prepare();
        } catch (...) {
            failure.keep();
        }
        items.open(round, count);
        if (count == 0) {
            break;
        }
        detail::takeItems(items, round, 0, body, failure);
        items.awaitDone(round);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    failure.rethrow();
}
} // namespace eqnet

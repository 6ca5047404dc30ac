#include "flow/WorkerTeam.h"

#include <system_error>

namespace eqnet {

namespace {

// Checks of a word before a thread sleeps on it: the steps of a solve
// follow each other within microseconds.
constexpr int spinsBeforeSleep = 4000;

template <class Ready>
void waitFor(const std::atomic<std::uint32_t>& word, Ready ready)
{
    for (int spin = 0; spin < spinsBeforeSleep; ++spin) {
        const std::uint32_t seen = word.load(std::memory_order_acquire);
        if (ready(seen)) {
            return;
        }
    }
    for (std::uint32_t seen = word.load(std::memory_order_acquire); !ready(seen);
         seen = word.load(std::memory_order_acquire)) {
        word.wait(seen, std::memory_order_acquire);
    }
}

} // namespace

WorkerTeam::WorkerTeam(int threads)
{
    for (int k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // no more threads to be had: the others share the work
        }
    }
}

WorkerTeam::~WorkerTeam()
{
    stopping = true;
    round.fetch_add(1, std::memory_order_release);
    round.notify_all();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

void WorkerTeam::takeChunks()
{
    const std::size_t chunks = (jobCount + jobGrain - 1) / jobGrain;
    for (std::size_t chunk = nextChunk.fetch_add(1); chunk < chunks; chunk = nextChunk.fetch_add(1)) {
        const std::size_t begin = chunk * jobGrain;
        jobCall(jobContext, begin, begin + jobGrain < jobCount ? begin + jobGrain : jobCount);
    }
}

void WorkerTeam::work()
{
    // Round 0 is the one before the first: a helper that starts late still
    // takes part in the first.
    std::uint32_t seenRound = 0;
    for (;;) {
        waitFor(round, [&](std::uint32_t now) { return now != seenRound; });
        seenRound = round.load(std::memory_order_acquire);
        if (stopping) {
            return;
        }
        takeChunks();
        finished.fetch_add(1, std::memory_order_acq_rel);
        finished.notify_one();
    }
}

void WorkerTeam::dispatch(std::size_t count, std::size_t grain, Call call, void* context)
{
    jobCount = count;
    jobGrain = grain;
    jobCall = call;
    jobContext = context;
    nextChunk.store(0, std::memory_order_relaxed);
    finished.store(0, std::memory_order_relaxed);
    round.fetch_add(1, std::memory_order_release);
    round.notify_all();
    takeChunks();
    const auto helperCount = static_cast<std::uint32_t>(helpers.size());
    waitFor(finished, [&](std::uint32_t done) { return done == helperCount; });
}

} // namespace eqnet

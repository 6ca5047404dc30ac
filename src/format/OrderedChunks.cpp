#include "format/OrderedChunks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace eqnet {

namespace {

// The shared state of one parallel formatting: chunk k is formatted into
// slot k % slots.size() once chunk k - slots.size() has been written. The
// counters are atomics that the threads wait on: a thread sleeps only when
// what it needs is not there yet, and wakes only the one who waits for it
// (a mutex and one condition for all woke every thread at every chunk).
class ChunkPipeline {
public:
    ChunkPipeline(std::size_t lineCount, unsigned threads,
                  const std::function<void(std::string&, std::size_t, std::size_t)>& formatLines)
        : lines(lineCount), chunks((lineCount + linesPerChunk - 1) / linesPerChunk), format(formatLines),
          slots(static_cast<std::size_t>(threads) + 2), readyChunk(slots.size())
    {
        for (auto& ready : readyChunk) {
            ready.store(noChunk, std::memory_order_relaxed);
        }
    }

    void work()
    {
        for (;;) {
            const std::size_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks || !waitForSlot(chunk)) {
                return;
            }
            std::string& text = slots[chunk % slots.size()];
            try {
                text.clear();
                format(text, chunk * linesPerChunk, std::min(lines, (chunk + 1) * linesPerChunk));
            } catch (...) {
                stop(std::current_exception());
                return;
            }
            std::atomic<std::size_t>& ready = readyChunk[chunk % slots.size()];
            ready.store(chunk, std::memory_order_release);
            ready.notify_all();
        }
    }

    void writeAll(const std::function<void(std::string&, std::size_t)>& write)
    {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            std::atomic<std::size_t>& ready = readyChunk[chunk % slots.size()];
            for (std::size_t seen = ready.load(std::memory_order_acquire); seen != chunk;
                 seen = ready.load(std::memory_order_acquire)) {
                if (stopped.load(std::memory_order_acquire)) {
                    rethrowFailure();
                }
                ready.wait(seen, std::memory_order_acquire);
            }
            write(slots[chunk % slots.size()], std::min(lines, (chunk + 1) * linesPerChunk));
            written.store(chunk + 1, std::memory_order_release);
            written.notify_all();
        }
    }

    // Ends the work: the workers return at their next step, and the writer
    // rethrows `error` (if any) at its next wait. Every value the threads
    // wait on changes, so that none sleeps on.
    void stop(std::exception_ptr error = nullptr)
    {
        {
            std::lock_guard lock(failureMutex);
            if (error && !failure) {
                failure = error;
            }
        }
        stopped.store(true, std::memory_order_release);
        written.store(chunks + slots.size(), std::memory_order_release); // every slot free
        written.notify_all();
        for (auto& ready : readyChunk) {
            ready.store(stoppedChunk, std::memory_order_release);
            ready.notify_all();
        }
    }

private:
    static constexpr std::size_t noChunk = static_cast<std::size_t>(-1);
    static constexpr std::size_t stoppedChunk = noChunk - 1;

    // Waits until the slot of `chunk` is free; false if the work stopped.
    bool waitForSlot(std::size_t chunk)
    {
        for (std::size_t done = written.load(std::memory_order_acquire); chunk >= done + slots.size();
             done = written.load(std::memory_order_acquire)) {
            if (stopped.load(std::memory_order_acquire)) {
                return false;
            }
            written.wait(done, std::memory_order_acquire);
        }
        return !stopped.load(std::memory_order_acquire);
    }

    // Only a failing worker stops the work while the writer waits.
    [[noreturn]] void rethrowFailure()
    {
        std::lock_guard lock(failureMutex);
        if (!failure) {
            throw std::logic_error("formatting stopped without a failure");
        }
        std::rethrow_exception(failure);
    }

    std::size_t lines;
    std::size_t chunks;
    const std::function<void(std::string&, std::size_t, std::size_t)>& format;
    std::vector<std::string> slots;
    std::vector<std::atomic<std::size_t>> readyChunk;
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
};

void formatSequentially(std::size_t lineCount,
                        const std::function<void(std::string&, std::size_t, std::size_t)>& format,
                        const std::function<void(std::string&, std::size_t)>& write)
{
    std::string text;
    for (std::size_t begin = 0; begin < lineCount; begin += linesPerChunk) {
        const std::size_t end = std::min(lineCount, begin + linesPerChunk);
        text.clear();
        format(text, begin, end);
        write(text, end);
    }
}

} // namespace

void formatInOrder(std::size_t lineCount, unsigned threads,
                   const std::function<void(std::string&, std::size_t, std::size_t)>& format,
                   const std::function<void(std::string&, std::size_t)>& write)
{
    if (threads <= 1 || lineCount <= linesPerChunk) {
        formatSequentially(lineCount, format, write);
        return;
    }
    ChunkPipeline pipeline(lineCount, threads, format);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    // Joins the workers however this function is left.
    struct Joiner {
        ChunkPipeline& pipeline;
        std::vector<std::thread>& workers;
        ~Joiner()
        {
            pipeline.stop();
            for (std::thread& worker : workers) {
                worker.join();
            }
        }
    } joiner{pipeline, workers};
    try {
        for (unsigned k = 0; k < threads; ++k) {
            workers.emplace_back([&pipeline] { pipeline.work(); });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started share the chunks, or
        // this thread formats them all.
    }
    if (workers.empty()) {
        formatSequentially(lineCount, format, write);
        return;
    }
    pipeline.writeAll(write);
}

} // namespace eqnet

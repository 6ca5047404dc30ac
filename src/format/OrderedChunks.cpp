#include "format/OrderedChunks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace eqnet {

namespace {

// The shared state of one parallel formatting: chunk k is formatted into
// slot k % slots.size() once chunk k - slots.size() has been written.
class ChunkPipeline {
public:
    ChunkPipeline(std::size_t lineCount, unsigned threads,
                  const std::function<void(std::string&, std::size_t, std::size_t)>& formatLines)
        : lines(lineCount), chunks((lineCount + linesPerChunk - 1) / linesPerChunk), format(formatLines),
          slots(static_cast<std::size_t>(threads) + 2), readyChunk(slots.size(), noChunk)
    {
    }

    void work()
    {
        for (;;) {
            std::size_t chunk = 0;
            {
                std::unique_lock lock(mutex);
                chunk = nextChunk++;
                if (chunk >= chunks) {
                    return;
                }
                // The slot is free once the chunk that used it before is written.
                changed.wait(lock, [&] { return stopped || chunk < written + slots.size(); });
                if (stopped) {
                    return;
                }
            }
            std::string& text = slots[chunk % slots.size()];
            try {
                text.clear();
                format(text, chunk * linesPerChunk, std::min(lines, (chunk + 1) * linesPerChunk));
            } catch (...) {
                stop(std::current_exception());
                return;
            }
            std::lock_guard lock(mutex);
            readyChunk[chunk % slots.size()] = chunk;
            changed.notify_all();
        }
    }

    void writeAll(const std::function<void(std::string&, std::size_t)>& write)
    {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failure || readyChunk[chunk % slots.size()] == chunk; });
                if (failure) {
                    std::rethrow_exception(failure);
                }
            }
            write(slots[chunk % slots.size()], std::min(lines, (chunk + 1) * linesPerChunk));
            std::lock_guard lock(mutex);
            ++written;
            changed.notify_all();
        }
    }

    void stop(std::exception_ptr error = nullptr)
    {
        std::lock_guard lock(mutex);
        stopped = true;
        if (error && !failure) {
            failure = error;
        }
        changed.notify_all();
    }

private:
    static constexpr std::size_t noChunk = static_cast<std::size_t>(-1);

    std::size_t lines;
    std::size_t chunks;
    const std::function<void(std::string&, std::size_t, std::size_t)>& format;
    std::vector<std::string> slots;
    std::vector<std::size_t> readyChunk;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextChunk = 0;
    std::size_t written = 0;
    bool stopped = false;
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
    for (unsigned k = 0; k < threads; ++k) {
        workers.emplace_back([&pipeline] { pipeline.work(); });
    }
    pipeline.writeAll(write);
}

} // namespace eqnet

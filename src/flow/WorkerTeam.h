#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace eqnet {

// Threads kept waiting between the many short parallel steps of a solve
// (a conjugate-gradient iteration takes a dozen), which would spend more
// time starting threads than working if each started its own.
// run(count, grain, body) calls body(begin, end) over [0, count) in chunks
// of `grain`, handed out in increasing order to whichever thread is free,
// the calling thread one of them; a body writes only to slots of its own
// items, so the result never depends on which thread ran what. Bodies must
// not throw. With one thread everything runs on the caller, in order.
class WorkerTeam {
public:
    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    int threads() const { return static_cast<int>(helpers.size()) + 1; }

    template <class Body>
    void run(std::size_t count, std::size_t grain, Body&& body)
    {
        grain = grain == 0 ? 1 : grain;
        if (helpers.empty() || count <= grain) {
            for (std::size_t begin = 0; begin < count; begin += grain) {
                body(begin, begin + grain < count ? begin + grain : count);
            }
            return;
        }
        using Plain = std::remove_reference_t<Body>;
        dispatch(
            count, grain,
            [](void* context, std::size_t begin, std::size_t end) { (*static_cast<Plain*>(context))(begin, end); },
            &body);
    }

private:
    using Call = void (*)(void*, std::size_t, std::size_t);
    void dispatch(std::size_t count, std::size_t grain, Call call, void* context);
    void work();
    void takeChunks();

    std::vector<std::thread> helpers;
    // The job of the current round.
    std::size_t jobCount = 0;
    std::size_t jobGrain = 1;
    Call jobCall = nullptr;
    void* jobContext = nullptr;
    std::atomic<std::size_t> nextChunk{0};
    // Raised to start a round (and to stop: with `stopping` set).
    std::atomic<std::uint32_t> round{0};
    std::atomic<std::uint32_t> finished{0};
    bool stopping = false;
};

} // namespace eqnet

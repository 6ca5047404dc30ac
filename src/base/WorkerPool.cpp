#include "base/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace eqnet {

namespace {

class WorkerPool {
public:
    void run(std::size_t helpers, void (*work)(void*, std::size_t), void* context)
    {
        Job job(work, context);
        {
            std::unique_lock lock(mutex);
            for (std::size_t k = 0; k < helpers; ++k) {
                queue.push_back(&job);
            }
            startThreadsFor(queue.size());
        }
        wake.notify_all();
        work(context, 0);
        std::unique_lock lock(mutex);
        // Helpers that have not joined yet are not needed any more.
        queue.erase(std::remove(queue.begin(), queue.end(), &job), queue.end());
        job.finished.wait(lock, [&] { return job.running == 0; });
    }

private:
    struct Job {
        Job(void (*jobWork)(void*, std::size_t), void* jobContext) : work(jobWork), context(jobContext) { }
        void (*work)(void*, std::size_t);
        void* context;
        std::size_t nextWorker = 1;
        std::size_t running = 0;
        std::condition_variable finished;
    };

    // Up to a bound, as many threads as waiting offers: a request for more
    // threads than that shares the pieces among fewer.
    void startThreadsFor(std::size_t offers)
    {
        const std::size_t bound = std::max<std::size_t>(64, 2 * std::thread::hardware_concurrency());
        while (idle + starting < offers && threads < bound) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                return; // no more threads to be had: the callers do the work
            }
            ++threads;
            ++starting;
        }
    }

    void serve()
    {
        std::unique_lock lock(mutex);
        --starting;
        for (;;) {
            ++idle;
            wake.wait(lock, [&] { return !queue.empty(); });
            --idle;
            Job& job = *queue.front();
            queue.pop_front();
            const std::size_t worker = job.nextWorker++;
            ++job.running;
            lock.unlock();
            job.work(job.context, worker);
            lock.lock();
            if (--job.running == 0) {
                job.finished.notify_all();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job*> queue; // an entry per helper a job still takes
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::size_t starting = 0;
};

} // namespace

void shareWork(std::size_t helpers, void (*work)(void*, std::size_t), void* context)
{
    // Never destroyed: its threads wait for work until the process ends.
    static WorkerPool& pool = *new WorkerPool;
    pool.run(helpers, work, context);
}

} // namespace eqnet

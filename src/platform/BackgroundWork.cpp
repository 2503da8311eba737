/*
 * Runs queued jobs one at a time on a single thread, started by the first enqueue, and posts each
 * continuation to the run loop stored in its job. The mutex guards the queue, the stopping flag
 * and the generation; pending is atomic so that it can be read without the lock. Cancelling raises
 * the generation, which makes continuations already posted drop themselves.
 */
#include "BackgroundWork.h"

#include "RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

thread_local bool onWorkerThread = false;

struct Job {
    std::function<void()> work;
    std::function<void()> then;
    std::shared_ptr<RunLoop> loop;
    std::uint64_t generation = 0;
    bool toEnd = false; // runToEnd: never dropped, no continuation
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::thread thread;
    bool stopping = false;
    std::uint64_t generation = 0;
    std::atomic<std::size_t> pending{0};

    ~Worker() { stop(true); }

    // Ends the thread once it is between tasks; the next task queued starts another.
    void stop(bool dropQueued)
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            if (dropQueued) queue.clear();
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
        // Cleared only after the join, or the old thread could miss it. The joined thread is no
        // longer joinable, so the next enqueue starts a new one.
        std::lock_guard lock(mutex);
        stopping = false;
    }

    void loop()
    {
        onWorkerThread = true;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                // Tested before the queue, so jobs still queued are left for the next thread.
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            try {
                job.work();
            } catch (...) {
                // The continuation finds no result and reports the failure itself.
            }
            job.work = nullptr; // what the work held goes here, on the worker
            if (job.toEnd) continue;
            const std::uint64_t sentIn = job.generation;
            job.loop->post([this, then = std::move(job.then), sentIn] {
                {
                    std::lock_guard lock(mutex);
                    // A dropped continuation must not lower pending: cancelling already set it to
                    // 0, and the unsigned count would wrap.
                    if (sentIn != generation) return;
                }
                --pending;
                // Runs after the lock is released, because a continuation that queues more work
                // takes the same mutex.
                if (then) then();
            });
        }
    }
};

Worker& worker()
{
    static Worker instance;
    return instance;
}

void enqueue(Job job)
{
    Worker& w = worker();
    {
        std::lock_guard lock(w.mutex);
        // Stamped under the lock, so a cancel either finds the job in the queue or comes before it
        // and leaves it alone.
        job.generation = w.generation;
        w.queue.push_back(std::move(job));
        if (!w.thread.joinable()) w.thread = std::thread([&w] { w.loop(); });
    }
    w.wake.notify_one();
}

} // namespace

void BackgroundWork::failOnWorker(const char* what)
{
    if (!onWorkerThread) return;
    std::fprintf(stderr, "%s: called on the background worker, which it would wait for\n", what);
    std::abort();
}

void BackgroundWork::run(std::function<void()> work, std::function<void()> then)
{
    // Counted before queueing, so the continuation's decrement can't come first.
    ++worker().pending;
    enqueue(Job{std::move(work), std::move(then), RunLoop::mainPointer(), 0});
}

void BackgroundWork::runToEnd(std::function<void()> work)
{
    enqueue(Job{std::move(work), {}, nullptr, 0, true});
}

void BackgroundWork::stopThreadForTesting()
{
    worker().stop(false);
}

std::size_t BackgroundWork::pendingCount()
{
    return worker().pending.load();
}

void BackgroundWork::cancelAllForTesting()
{
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    ++w.generation;
    std::erase_if(w.queue, [](const Job& job) { return !job.toEnd; });
    w.pending = 0;
}

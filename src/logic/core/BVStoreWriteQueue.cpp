// The queue of durable writes: the main thread's side (the writes in flight, their completions,
// the lock the queue holds) and the worker's (the kept bytes, the writes themselves).
#include "BVStoreWriteQueue.h"

#include "BVStoreDocument.h"
#include "BackgroundWork.h"
#include "FileLock.h"
#include "RunLoop.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace bvstore {
namespace {

// One write's outcome, filled on the worker and read on the main thread.
struct Flight {
    std::uint64_t epoch = 0;
    bool finished = false; // under the shared mutex
    WriteOutcome outcome;
    std::function<void(const WriteOutcome&)> completed; // main thread only
};

struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::function<bool()> hook;
};

Shared& shared()
{
    static Shared instance;
    return instance;
}

// The main thread's side. A failure the main thread has learnt of moves epoch, so that what is
// queued after it is no longer failed with the writes built on the dropped change.
struct Queue {
    std::deque<std::shared_ptr<Flight>> flights;
    std::optional<FileLock> lock;
    std::uint64_t epoch = 0;
    std::uint64_t queuedSoFar = 0;
};

Queue& queue()
{
    static Queue instance;
    return instance;
}

// The worker's side: the bytes of the last write, for the next one's splices, and the epoch of
// the last failure with its reason. Touched by the worker alone, one write at a time.
struct Writer {
    std::string kept;
    bool keptValid = false;
    std::optional<std::uint64_t> failedEpoch;
    std::string failure;
};

Writer& writer()
{
    static Writer instance;
    return instance;
}

// A failed write: the kept bytes are no longer the file's, and what was queued on it fails too.
WriteOutcome failed(std::uint64_t epoch, std::string error)
{
    Writer& w = writer();
    w.failedEpoch = epoch;
    w.failure = error;
    std::string().swap(w.kept);
    w.keptValid = false;
    WriteOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

WriteOutcome write(DurableWrite& job, std::uint64_t epoch)
{
    Writer& w = writer();
    const auto fail = [&](std::string error) { return failed(epoch, std::move(error)); };
    if (w.failedEpoch == epoch) {
        WriteOutcome outcome;
        outcome.error = w.failure;
        return outcome;
    }
    if (job.whole) {
        w.kept = std::move(*job.whole);
        w.keptValid = true;
    }
    if (!w.keptValid) return fail("Không ghi được tệp dữ liệu: thiếu bản ghi trước đó");
    for (Splice& splice : job.splices) {
        if (splice.at > w.kept.size() || splice.length > w.kept.size() - splice.at)
            return fail("Không ghi được tệp dữ liệu: thiếu bản ghi trước đó");
        w.kept.replace(splice.at, splice.length, splice.piece);
        std::string().swap(splice.piece);
    }
    std::function<bool()> hook;
    {
        const std::lock_guard guard(shared().mutex);
        hook = shared().hook;
    }
    if (hook && !hook())
        return fail("Không ghi được tệp \"" + job.path.filename().string() +
                    "\": " + std::generic_category().message(EIO));
    const FileResult written = writeFileAtomically(job.path, w.kept);
    if (!written.ok) return fail(written.error);
    WriteOutcome outcome;
    outcome.saved = true;
    outcome.identity = fileIdentity(job.path);
    if (!job.keep) {
        std::string().swap(w.kept);
        w.keptValid = false;
    }
    return outcome;
}

// Runs the completions of the writes done, oldest first, up to the first one still under way.
void runFinishedCompletions()
{
    Queue& q = queue();
    while (!q.flights.empty()) {
        const auto flight = q.flights.front();
        {
            const std::lock_guard guard(shared().mutex);
            if (!flight->finished) break;
        }
        q.flights.pop_front();
        if (!flight->outcome.saved && flight->epoch == q.epoch) {
            ++q.epoch;
            flight->outcome.dropsChange = true;
        }
        if (q.flights.empty()) q.lock.reset(); // before the completion: it may post or write again
        flight->completed(flight->outcome);
    }
}

} // namespace

void queueDurableWrite(DurableWrite job, std::function<void(const WriteOutcome&)> completed)
{
    Queue& q = queue();
    if (q.flights.empty()) q.lock = FileLock::acquire(dataFileLockPath()); // held by the caller: at once
    auto flight = std::make_shared<Flight>();
    flight->epoch = q.epoch;
    flight->completed = std::move(completed);
    q.flights.push_back(flight);
    ++q.queuedSoFar;
    BackgroundWork::runToEnd(
        [job = std::move(job), flight, epoch = q.epoch, loop = RunLoop::mainPointer()]() mutable {
            WriteOutcome outcome;
            try {
                outcome = write(job, epoch);
                if (job.alongside.valid()) job.alongside.wait();
            } catch (...) {
                outcome = failed(epoch, "Không đủ bộ nhớ để ghi tệp dữ liệu");
            }
            job = DurableWrite{}; // what it holds goes here, on the worker
            {
                const std::lock_guard guard(shared().mutex);
                flight->outcome = std::move(outcome);
                flight->finished = true;
            }
            shared().finished.notify_all();
            loop->post(runFinishedCompletions);
        });
}

void finishQueuedWrites()
{
    Queue& q = queue();
    while (!q.flights.empty()) {
        {
            const auto last = q.flights.back();
            std::unique_lock lock(shared().mutex);
            shared().finished.wait(lock, [&] { return last->finished; });
        }
        runFinishedCompletions(); // a completion may queue another write: the loop waits for it too
    }
}

bool writesQueued()
{
    return !queue().flights.empty();
}

std::uint64_t writesQueuedSoFar()
{
    return queue().queuedSoFar;
}

void setDurableWriteHookForTesting(std::function<bool()> hook)
{
    const std::lock_guard guard(shared().mutex);
    shared().hook = std::move(hook);
}

} // namespace bvstore

/*
 * Runs posted tasks and timers on whichever thread calls runPending, advance or runUntil. Posted
 * tasks wait in a queue and timers in a map, both guarded by mutex_, which is released before a
 * task is called so that the task may post, schedule or cancel. The drivers share one pattern:
 * empty the queue, run a single due timer, and empty the queue again, until neither has work left.
 */
#include "ManualRunLoop.h"

#include "Dates.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
// A repeating timer at a zero interval would keep advance() busy for ever.
constexpr double kMinimumInterval = 0.001;

// Negative, infinite and NaN delays all become 0, which means due at once.
double sanitizedDelay(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}
} // namespace

ManualRunLoop::ManualRunLoop(Clock clock) : clock_(clock), virtualNow_(systemNowSeconds()) {}

// The caller must hold mutex_; it is not recursive, so now() cannot be used in its place there.
double ManualRunLoop::clockLocked() const
{
    return clock_ == Clock::Real ? systemNowSeconds() : virtualNow_;
}

double ManualRunLoop::now() const
{
    std::lock_guard lock(mutex_);
    return clockLocked();
}

void ManualRunLoop::post(Task task)
{
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        inbox_.push_back(std::move(task));
    }
    posted_.notify_all();
}

RunLoop::TimerId ManualRunLoop::schedule(double delaySeconds, double interval, Task task)
{
    if (!task) return 0;
    std::lock_guard lock(mutex_);
    TimerId id = nextId_++;
    // The rising order number lets timers due at the same moment run in the order they were
    // scheduled.
    timers_[id] = Timer{clockLocked() + sanitizedDelay(delaySeconds), interval, nextOrder_++,
                        std::make_shared<Task>(std::move(task))};
    return id;
}

RunLoop::TimerId ManualRunLoop::after(double delaySeconds, Task task)
{
    return schedule(delaySeconds, 0, std::move(task));
}

RunLoop::TimerId ManualRunLoop::every(double intervalSeconds, Task task)
{
    double interval = std::max(sanitizedDelay(intervalSeconds), kMinimumInterval);
    return schedule(interval, interval, std::move(task));
}

void ManualRunLoop::cancel(TimerId id)
{
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

std::size_t ManualRunLoop::pendingTimerCount() const
{
    std::lock_guard lock(mutex_);
    return timers_.size();
}

bool ManualRunLoop::runOnePosted()
{
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (inbox_.empty()) return false;
        task = std::move(inbox_.front());
        inbox_.pop_front();
    }
    task();
    return true;
}

bool ManualRunLoop::runOneTimerDueBy(double limit)
{
    std::shared_ptr<Task> task;
    {
        std::lock_guard lock(mutex_);
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const Timer& t = it->second;
            if (t.due > limit) continue;
            // The earliest due time wins, then the lowest order number.
            if (next == timers_.end() || t.due < next->second.due ||
                (t.due == next->second.due && t.order < next->second.order))
                next = it;
        }
        if (next == timers_.end()) return false;
        Timer& timer = next->second;
        // An overdue timer must not turn the clock back: with the clock at 50 and a timer due at
        // 40, it stays at 50.
        if (clock_ == Clock::Virtual) virtualNow_ = std::max(virtualNow_, timer.due);
        // Sharing the task keeps it alive while it runs, even if it cancels its own timer.
        task = timer.task;
        if (timer.interval > 0) {
            // Rescheduled before it runs, so the task may cancel its own timer.
            timer.due += timer.interval;
            // A fresh number puts the repeat behind timers already waiting for the same moment.
            timer.order = nextOrder_++;
        } else {
            timers_.erase(next);
        }
    }
    (*task)();
    return true;
}

void ManualRunLoop::runPending()
{
    for (;;) {
        while (runOnePosted()) {
        }
        if (!runOneTimerDueBy(now())) break;
    }
}

void ManualRunLoop::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(mutex_);
        // The target is fixed before anything runs. At virtual time 100 with a timer every 10
        // seconds, advance(25) runs it at 110 and 120, then leaves the clock at 125.
        target = clockLocked() + sanitizedDelay(seconds);
    }
    for (;;) {
        while (runOnePosted()) {
        }
        if (!runOneTimerDueBy(target)) break;
    }
    std::lock_guard lock(mutex_);
    // A task may have moved the clock past the target with setNow, hence the maximum.
    if (clock_ == Clock::Virtual) virtualNow_ = std::max(virtualNow_, target);
}

void ManualRunLoop::setNow(double seconds)
{
    std::lock_guard lock(mutex_);
    virtualNow_ = seconds;
}

bool ManualRunLoop::runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds)
{
    using Steady = std::chrono::steady_clock;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(
                            std::chrono::duration<double>(sanitizedDelay(realTimeoutSeconds)));
    for (;;) {
        runPending();
        if (predicate()) return true;
        std::unique_lock lock(mutex_);
        auto wakeAt = deadline;
        if (clock_ == Clock::Real) {
            // On the real clock a timer falling due is also something to wake up for.
            double soonest = -1;
            for (const auto& [id, t] : timers_)
                if (soonest < 0 || t.due < soonest) soonest = t.due;
            if (soonest >= 0) {
                auto untilDue = std::chrono::duration<double>(std::max(0.0, soonest - clockLocked()));
                wakeAt = std::min(wakeAt, Steady::now() + std::chrono::duration_cast<Steady::duration>(untilDue));
            }
        }
        // The wait releases the mutex so that other threads can post. A timeout before the
        // deadline means a timer fell due, and the loop goes round to run it.
        bool woke = posted_.wait_until(lock, wakeAt, [this] { return !inbox_.empty(); });
        if (!woke && Steady::now() >= deadline) {
            lock.unlock();
            // One last round, so that work arriving right at the deadline still counts.
            runPending();
            return predicate();
        }
    }
}

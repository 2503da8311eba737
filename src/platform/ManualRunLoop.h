#pragma once
// A run loop driven by hand: tests move its virtual clock with advance() and nothing runs until
// they ask. Worker threads may post() at any time; their tasks wait in an inbox until the main
// thread runs pending work (runPending, advance, runUntil).

#include "RunLoop.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class ManualRunLoop : public RunLoop {
public:
    // Virtual: the clock starts at the real time of construction and moves only by advance/setNow.
    // Real: now() is the system clock; used as the main loop until the app installs its own.
    enum class Clock { Virtual, Real };

    explicit ManualRunLoop(Clock clock = Clock::Virtual);

    void post(Task task) override;
    TimerId after(double delaySeconds, Task task) override;
    TimerId every(double intervalSeconds, Task task) override;
    void cancel(TimerId id) override;
    double now() const override;

    // Runs posted tasks and timers already due, until none is left; the clock stays put.
    void runPending();
    // Moves the clock forward by seconds, running everything that falls due on the way in time
    // order, each timer at its own time; tasks posted meanwhile run before the next timer.
    void advance(double seconds);
    // Sets the virtual clock without running anything (a jump of the wall clock).
    void setNow(double seconds);
    // Runs pending work, waiting in real time for tasks posted from other threads, until
    // predicate holds or realTimeoutSeconds pass. Returns whether predicate held.
    bool runUntil(const std::function<bool()>& predicate, double realTimeoutSeconds);

    // Timers and delayed tasks not yet run or cancelled.
    std::size_t pendingTimerCount() const;

private:
    struct Timer {
        double due = 0;
        double interval = 0; // 0 for a one-shot task
        std::uint64_t order = 0;
        std::shared_ptr<Task> task;
    };

    TimerId schedule(double delaySeconds, double interval, Task task);
    bool runOnePosted();
    bool runOneTimerDueBy(double limit);
    double clockLocked() const;

    const Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Task> inbox_;
    std::map<TimerId, Timer> timers_;
    double virtualNow_ = 0;
    TimerId nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
};

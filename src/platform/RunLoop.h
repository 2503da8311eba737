#pragma once
// The main queue: posted tasks, delayed tasks and repeating timers, all run on the main thread.
// The app installs a Qt-backed loop at start-up; tests install a ManualRunLoop with a virtual clock.

#include <cstdint>
#include <functional>
#include <memory>

class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t; // 0 is never a live timer

    virtual ~RunLoop() = default;

    // Queues task to run on the main thread. Safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs task once, delaySeconds from now. Main thread only.
    virtual TimerId after(double delaySeconds, Task task) = 0;
    // Runs task every intervalSeconds until cancelled. Main thread only.
    virtual TimerId every(double intervalSeconds, Task task) = 0;
    // Stops a pending delayed task or timer; an unknown or finished id is ignored.
    virtual void cancel(TimerId id) = 0;
    // The loop's clock in seconds since 1970 (virtual under ManualRunLoop).
    virtual double now() const = 0;

    // The installed main loop. Until one is installed, a ManualRunLoop on the real clock serves.
    static RunLoop& main();
    // The installed main loop as a shared pointer, for work that posts back to it later.
    static std::shared_ptr<RunLoop> mainPointer();
    static void install(std::shared_ptr<RunLoop> loop);
};

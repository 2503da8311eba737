#pragma once
// Work taken off the main thread: each task runs on one worker thread, in the order queued, and
// its continuation is then posted to the loop that was the main loop when it was queued. Tasks
// must not touch the store or the screens; their continuations may.
//
// HttpClient::inFlightCount() counts queued tasks whose continuation has not yet run, so whoever
// waits for the network to fall quiet also waits for the work its answers set going.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class BackgroundWork {
  public:
    // Queues work; then runs on the main loop once work is done (also when work threw).
    static void run(std::function<void()> work, std::function<void()> then = {});

    // work's result goes to then; none when work threw (an allocation that failed on a very
    // large document, say).
    template <class R>
    static void run(std::function<R()> work, std::function<void(std::optional<R>)> then)
    {
        auto result = std::make_shared<std::optional<R>>();
        run([work = std::move(work), result] { result->emplace(work()); },
            [then = std::move(then), result] { then(std::move(*result)); });
    }

    // For a main-thread step that waits for the worker's tasks or must be ordered among them: on
    // the worker it would wait for itself, so there it stops the program with what named rather
    // than hang. Any thread.
    static void failOnWorker(const char* what);

    // Queues work that must happen whatever is dropped later (a durable write of the data file):
    // cancelAllForTesting leaves it queued. It has no continuation (it posts what follows itself)
    // and does not count in pendingCount(). work must not throw.
    static void runToEnd(std::function<void()> work);

    // Tests that fork: ends the worker thread once it is between tasks (call it with nothing
    // queued), so that the process forks with one thread; the next task starts another.
    static void stopThreadForTesting();

    // Tasks queued whose continuation has not yet run (or been dropped).
    static std::size_t pendingCount();
    // Drops every continuation not yet run and every task not yet started (but those queued by
    // runToEnd), so none reaches a later test.
    static void cancelAllForTesting();
};

/*
 * Keeps the process-wide main loop in one mutex-guarded slot, filled with a real-clock
 * ManualRunLoop if it is empty when asked for.
 */
#include "RunLoop.h"

#include "ManualRunLoop.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& installMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<RunLoop>& installed()
{
    static std::shared_ptr<RunLoop> loop;
    return loop;
}
} // namespace

RunLoop& RunLoop::main()
{
    std::lock_guard lock(installMutex());
    auto& loop = installed();
    if (!loop) loop = std::make_shared<ManualRunLoop>(ManualRunLoop::Clock::Real);
    // The reference does not keep the loop alive across a later install(); mainPointer() does.
    return *loop;
}

std::shared_ptr<RunLoop> RunLoop::mainPointer()
{
    // Fills an empty slot first, and outside the lock below, because main() takes the same mutex.
    main();
    std::lock_guard lock(installMutex());
    return installed();
}

void RunLoop::install(std::shared_ptr<RunLoop> loop)
{
    std::shared_ptr<RunLoop> previous;
    {
        std::lock_guard lock(installMutex());
        previous = std::exchange(installed(), std::move(loop));
    }
    // The old loop and its pending tasks go outside the lock: their destructors may post.
}

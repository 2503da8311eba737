#include "NotificationCenter.h"

#include "RunLoop.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {
struct Observer {
    const void* owner = nullptr;
    std::string name;
    NotificationCenter::Handler handler;
    bool removed = false; // read during delivery so a removed observer is skipped
};
} // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;

    template <typename Pred> void removeWhere(Pred pred)
    {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [&](const std::shared_ptr<Observer>& o) {
            if (!pred(*o)) return false;
            o->removed = true;
            return true;
        });
    }
};

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter centre;
    return centre;
}

// Every handle on a centre reaches the one process-wide set of observers.
NotificationCenter::Impl& NotificationCenter::impl()
{
    static Impl state;
    return state;
}

void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler)
{
    if (!handler) return;
    auto observer = std::make_shared<Observer>(Observer{owner, name, std::move(handler)});
    std::lock_guard lock(impl().mutex);
    impl().observers.push_back(std::move(observer));
}

void NotificationCenter::removeObserver(const void* owner)
{
    impl().removeWhere([&](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    impl().removeWhere([&](const Observer& o) { return o.owner == owner && o.name == name; });
}

void NotificationCenter::post(const std::string& name)
{
    // Deliver to a snapshot: observers added meanwhile wait for the next post, and the list may
    // change under us without invalidating the walk.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(impl().mutex);
        for (const auto& o : impl().observers)
            if (o->name == name) targets.push_back(o);
    }
    for (const auto& o : targets) {
        bool removed;
        {
            std::lock_guard lock(impl().mutex);
            removed = o->removed;
        }
        if (!removed) o->handler(name);
    }
}

void NotificationCenter::postAsync(const std::string& name)
{
    RunLoop::main().post([name] { NotificationCenter::shared().post(name); });
}

void NotificationCenter::reset()
{
    impl().removeWhere([](const Observer&) { return true; });
}

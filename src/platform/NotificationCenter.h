#pragma once
// Named notifications without object or user info, as the store and the sync engines post them.

#include <functional>
#include <string>

class NotificationCenter {
public:
    using Handler = std::function<void(const std::string& name)>;

    // The process-wide centre.
    static NotificationCenter& shared();

    // Adds an observer of name for owner; one owner may observe many names.
    void addObserver(const void* owner, const std::string& name, Handler handler);
    // Removes every observer of owner, or only those of one name.
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    // Delivers to the current observers before returning. Observers may post, add or remove
    // observers while being delivered to; one removed during delivery is not called after that.
    void post(const std::string& name);
    // Delivers later on the main run loop ("asynchronously on the main queue").
    void postAsync(const std::string& name);

    // Drops every observer (tests).
    void reset();

private:
    struct Impl;
    Impl& impl();
};

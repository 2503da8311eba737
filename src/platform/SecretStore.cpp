/*
 * Keeps secrets under a pair of service and account, either in a map in memory or in the desktop's
 * Secret Service through libsecret. One shared slot starts out with the memory store; the install
 * functions probe the service within a time limit and swap in the libsecret store only when it
 * answers. The libsecret store also caches what it has read, written or found missing, so a
 * repeated read need not go back to the service.
 */
#include "SecretStore.h"

#include "Log.h"
#include "RunLoop.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

// Guards only the slot; each store has a mutex of its own for its contents.
std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<SecretStore>& sharedSlot()
{
    static std::shared_ptr<SecretStore> store = std::make_shared<MemorySecretStore>();
    return store;
}

const SecretSchema* kavoliSchema()
{
    // With SECRET_SCHEMA_NONE libsecret matches the schema name as well as the attributes, so
    // items stored under this name would not be found under another. The entry with a null name
    // ends the attribute list.
    static const SecretSchema schema = {"org.kavoli.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Clears an item; false on an error of the service (not for a missing item).
bool clearItem(const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    // The call also returns FALSE when nothing matched, so error, not the return value, tells a
    // failure from a missing item.
    secret_password_clear_sync(kavoliSchema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

} // namespace

SecretStore& SecretStore::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    // The lock covers only the look at the slot; the reference stays good as long as something
    // still holds that store.
    return *sharedSlot();
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    // A null store becomes a new, empty memory store, so the slot is never null and shared() can
    // dereference it.
    sharedSlot() = store ? std::move(store) : std::make_shared<MemorySecretStore>();
}

namespace {

// Runs probe and waits for it at most timeoutSeconds; false when it refused or did not answer.
bool probeAnswersInTime(const std::function<bool()>& probe, double timeoutSeconds)
{
    // Owned jointly by the waiter and the thread, so a probe that answers after the timeout still
    // has somewhere to write.
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<bool> value;
    };
    auto answer = std::make_shared<Answer>();
    // Detached: a service that never answers must not hold up the app; the thread ends with the probe.
    std::thread([answer, probe] {
        // Runs before the mutex is taken; otherwise the waiter could not get the mutex back to
        // leave on time.
        const bool ok = probe();
        std::lock_guard lock(answer->mutex);
        answer->value = ok;
        answer->ready.notify_all();
    }).detach();

    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer given before the wait began as well as spurious wake-ups.
    answer->ready.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [&] { return answer->value.has_value(); });
    // No answer yet counts as a refusal: a probe that needs 6 seconds under a limit of 5 gives
    // false.
    return answer->value.value_or(false);
}

bool installAnswer(bool available)
{
    // When the service is not available the slot is left alone, so whatever store is there keeps
    // its secrets.
    if (available) {
        SecretStore::setShared(std::make_shared<LibsecretSecretStore>());
        return true;
    }
    logLine("no Secret Service answered: sign-in tokens are kept in memory for this run only");
    return false;
}

} // namespace

bool SecretStore::installSystemOrMemory(std::function<bool()> probe, double timeoutSeconds)
{
    if (!probe) probe = &LibsecretSecretStore::probe;
    return installAnswer(probeAnswersInTime(probe, timeoutSeconds));
}

void SecretStore::installSystemOrMemoryThen(std::function<void(bool installed)> then,
                                            std::function<bool()> probe, double timeoutSeconds)
{
    if (!probe) probe = &LibsecretSecretStore::probe;
    // The wait happens on a thread of its own; the store is swapped on the main loop, where every
    // reader of a secret runs, so none of them ever holds a store that is being replaced.
    std::thread([loop = RunLoop::mainPointer(), then = std::move(then), probe = std::move(probe),
                 timeoutSeconds] {
        const bool available = probeAnswersInTime(probe, timeoutSeconds);
        // The captured shared pointer keeps this loop alive to post to, even if another is
        // installed during the wait.
        loop->post([then, available] {
            // A sign-in finished while the probe ran keeps its token in the store installed now.
            std::map<std::pair<std::string, std::string>, std::string> held;
            // The entries are copied before installAnswer replaces the store that holds them. If
            // the current store is of another kind the cast gives null and nothing is carried
            // over.
            if (const auto* memory = dynamic_cast<const MemorySecretStore*>(&SecretStore::shared()))
                held = memory->entries();
            const bool installed = installAnswer(available);
            if (installed) {
                for (const auto& [key, secret] : held)
                    SecretStore::shared().set(key.first, key.second, secret);
            }
            // Called whether or not the service answered, and after any held secrets have been
            // handed to the new store.
            if (then) then(installed);
        });
    }).detach();
}

std::optional<std::string> MemorySecretStore::get(const std::string& service,
                                                  const std::string& account) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = secrets_.find({service, account});
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecretStore::set(const std::string& service, const std::string& account, const std::string& secret)
{
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_[{service, account}] = secret;
    return true;
}

std::map<std::pair<std::string, std::string>, std::string> MemorySecretStore::entries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made under the lock, so the caller can walk it while others change the store.
    return secrets_;
}

bool MemorySecretStore::remove(const std::string& service, const std::string& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_.erase({service, account});
    return true;
}

std::optional<std::string> LibsecretSecretStore::get(const std::string& service,
                                                     const std::string& account) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A cached entry may itself be nullopt, meaning the item is known to be missing; that too is
    // answered without asking the service.
    if (auto it = cache_.find({service, account}); it != cache_.end()) return it->second;
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(kavoliSchema(), nullptr, &error, "service", service.c_str(),
                                               "account", account.c_str(), nullptr);
    if (error) {
        // Unreadable counts as none, and is asked again next time.
        g_error_free(error);
        return std::nullopt;
    }
    std::optional<std::string> result;
    // Null without an error means there is no such item. A value found belongs to the caller and
    // is released with secret_password_free.
    if (value) {
        result = std::string(value);
        secret_password_free(value);
    }
    // Absence is cached as well; set and remove keep the entry in step afterwards.
    cache_[{service, account}] = result;
    return result;
}

bool LibsecretSecretStore::set(const std::string& service, const std::string& account,
                               const std::string& secret)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The old item goes first, so that a failed store leaves none behind.
    const bool cleared = clearItem(service, account);
    // Dropped before the result of the clear is looked at: after a failure it is unclear what the
    // service holds, so the next get must ask.
    cache_.erase({service, account});
    if (!cleared) return false;
    GError* error = nullptr;
    const std::string label = "Kavoli: " + service + " / " + account;
    const gboolean stored = secret_password_store_sync(
        kavoliSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "service",
        service.c_str(), "account", account.c_str(), nullptr);
    if (error || !stored) {
        if (error) g_error_free(error);
        // The clear succeeded and the store did not, so the item is recorded as missing.
        cache_[{service, account}] = std::nullopt;
        return false;
    }
    cache_[{service, account}] = secret;
    return true;
}

bool LibsecretSecretStore::remove(const std::string& service, const std::string& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgotten first, so that a failed clear leaves no cached value and the next get asks the
    // service. Only a successful clear records the item as missing.
    cache_.erase({service, account});
    if (!clearItem(service, account)) return false;
    cache_[{service, account}] = std::nullopt;
    return true;
}

// Looks up an item merely to see whether the service responds: finding none is still a success,
// and only an error gives false. The call blocks until then, which is why the install functions
// run it on a thread with a time limit.
bool LibsecretSecretStore::probe()
{
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(kavoliSchema(), nullptr, &error, "service", "kavoli-probe",
                                               "account", "probe", nullptr);
    if (value) secret_password_free(value);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

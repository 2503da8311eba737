#pragma once
// Secrets (sign-in tokens) kept apart from the settings file, each under a service and an account.
// The process-wide store starts as an in-memory one that forgets everything at exit; at start-up
// the app installs the desktop's Secret Service when one answers. A secret is never written to a
// plain file and never logged.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // The secret stored for service and account, or nullopt when there is none or it cannot be read.
    virtual std::optional<std::string> get(const std::string& service, const std::string& account) const = 0;
    // Replaces the secret of service and account. False when it could not be stored; then none is stored.
    virtual bool set(const std::string& service, const std::string& account, const std::string& secret) = 0;
    // Forgets the secret of service and account; true also when there was none.
    virtual bool remove(const std::string& service, const std::string& account) = 0;

    // The installed store; an in-memory one until another is installed.
    static SecretStore& shared();
    // Installs store as the process-wide one (null puts a fresh in-memory store back).
    static void setShared(std::shared_ptr<SecretStore> store);
    // Runs probe (default: asks the Secret Service) and waits for it at most timeoutSeconds. When it
    // answers true in time, the Secret Service store is installed; otherwise the in-memory store
    // stays and one log line says so. Returns whether the Secret Service store was installed.
    static bool installSystemOrMemory(std::function<bool()> probe = {}, double timeoutSeconds = 2);
    // The same without waiting on the calling thread (the main thread): the probe and its wait run
    // on a thread of their own; the store is installed, or the log line written, on the main loop,
    // and then runs there right after with whether the Secret Service store was installed.
    static void installSystemOrMemoryThen(std::function<void(bool installed)> then,
                                          std::function<bool()> probe = {}, double timeoutSeconds = 2);
};

// Secrets for this run only.
class MemorySecretStore : public SecretStore {
  public:
    std::optional<std::string> get(const std::string& service, const std::string& account) const override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

    // Every secret held, by service and account.
    std::map<std::pair<std::string, std::string>, std::string> entries() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// The desktop's Secret Service (libsecret), items with the attributes "service" and "account".
// Reads go through a cache that every write updates, as sign-in checks read on every store write.
class LibsecretSecretStore : public SecretStore {
  public:
    std::optional<std::string> get(const std::string& service, const std::string& account) const override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

    // True when a Secret Service answers a lookup on the session bus.
    static bool probe();

  private:
    mutable std::mutex mutex_;
    mutable std::map<std::pair<std::string, std::string>, std::optional<std::string>> cache_;
};

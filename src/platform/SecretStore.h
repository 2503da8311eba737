#pragma once
// Secrets (sign-in tokens) kept apart from the settings file. The process-wide store starts as an
// in-memory one that forgets everything at exit; the app may install a system-backed one. A secret
// is never written to a plain file and never logged.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // The secret stored for account, or nullopt when there is none or it cannot be read.
    virtual std::optional<std::string> get(const std::string& account) const = 0;
    // Replaces the secret of account. False when it could not be stored; then none is stored.
    virtual bool set(const std::string& account, const std::string& secret) = 0;
    // Forgets the secret of account; true also when there was none.
    virtual bool remove(const std::string& account) = 0;

    // The installed store; an in-memory one until another is installed.
    static SecretStore& shared();
    // Installs store as the process-wide one (null puts a fresh in-memory store back).
    static void setShared(std::shared_ptr<SecretStore> store);
};

// Secrets for this run only.
class MemorySecretStore : public SecretStore {
  public:
    std::optional<std::string> get(const std::string& account) const override;
    bool set(const std::string& account, const std::string& secret) override;
    bool remove(const std::string& account) override;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

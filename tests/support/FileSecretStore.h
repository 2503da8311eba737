#pragma once
// Secrets in a JSON file, for test programs that must keep a sign-in across a restart. Test
// support only: never linked into the app, whose secrets never touch a plain file.

#include "SecretStore.h"

#include <filesystem>
#include <mutex>

class FileSecretStore : public SecretStore {
  public:
    explicit FileSecretStore(std::filesystem::path file);
    std::optional<std::string> get(const std::string& service, const std::string& account) const override;
    bool set(const std::string& service, const std::string& account, const std::string& secret) override;
    bool remove(const std::string& service, const std::string& account) override;

  private:
    const std::filesystem::path file_;
    mutable std::mutex mutex_;
};

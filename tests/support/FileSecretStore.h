#pragma once
// Test support only: secrets kept in one JSON file, so that a test's device program keeps its
// sign-in across restarts. The app itself never writes a secret to a file.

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

#include "SecretStore.h"

namespace {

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

} // namespace

SecretStore& SecretStore::shared()
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    return *sharedSlot();
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot() = store ? std::move(store) : std::make_shared<MemorySecretStore>();
}

std::optional<std::string> MemorySecretStore::get(const std::string& account) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = secrets_.find(account);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecretStore::set(const std::string& account, const std::string& secret)
{
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_[account] = secret;
    return true;
}

bool MemorySecretStore::remove(const std::string& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_.erase(account);
    return true;
}

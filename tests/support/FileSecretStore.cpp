#include "FileSecretStore.h"

#include "Files.h"
#include "Json.h"

namespace {

std::string keyOf(const std::string& service, const std::string& account)
{
    return service + "\n" + account;
}

} // namespace

FileSecretStore::FileSecretStore(std::filesystem::path file)
    : file_(std::move(file))
{
}

std::optional<std::string> FileSecretStore::get(const std::string& service, const std::string& account) const
{
    std::lock_guard lock(mutex_);
    auto bytes = readFile(file_);
    auto all = bytes ? parseJson(*bytes) : std::nullopt;
    if (!all) return std::nullopt;
    return stringForKey(*all, keyOf(service, account));
}

bool FileSecretStore::set(const std::string& service, const std::string& account, const std::string& secret)
{
    std::lock_guard lock(mutex_);
    auto bytes = readFile(file_);
    auto all = bytes ? parseJson(*bytes) : std::nullopt;
    Json secrets = all && all->is_object() ? *all : Json::object();
    secrets[keyOf(service, account)] = secret;
    return writeFileAtomically(file_, dumpJson(secrets)).ok;
}

bool FileSecretStore::remove(const std::string& service, const std::string& account)
{
    std::lock_guard lock(mutex_);
    auto bytes = readFile(file_);
    auto all = bytes ? parseJson(*bytes) : std::nullopt;
    if (!all || !all->is_object()) return true;
    all->erase(keyOf(service, account));
    return writeFileAtomically(file_, dumpJson(*all)).ok;
}

/*
 * Keeps no secrets in memory: each call takes the mutex and reads the whole JSON file again, and a
 * change writes it back atomically. The mutex covers the full read, change and write, but only
 * among users of the same object.
 */
#include "FileSecretStore.h"

#include "Files.h"
#include "Json.h"

namespace {

// The file's secrets: {"<service>": {"<account>": "<secret>"}}; an unreadable file holds none.
Json readAll(const std::filesystem::path& file)
{
    auto bytes = readFile(file);
    auto parsed = bytes ? parseJson(*bytes) : std::nullopt;
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

} // namespace

FileSecretStore::FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<std::string> FileSecretStore::get(const std::string& service, const std::string& account) const
{
    std::lock_guard lock(mutex_);
    return stringForKey(objectForKey(readAll(file_), service), account);
}

bool FileSecretStore::set(const std::string& service, const std::string& account, const std::string& secret)
{
    std::lock_guard lock(mutex_);
    Json all = readAll(file_);
    // operator[] adds a null for an unknown service, which is turned into an object before the
    // account is stored in it.
    if (!all[service].is_object()) all[service] = Json::object();
    all[service][account] = secret;
    return writeFileAtomically(file_, dumpJson(all)).ok;
}

bool FileSecretStore::remove(const std::string& service, const std::string& account)
{
    std::lock_guard lock(mutex_);
    Json all = readAll(file_);
    // For an unknown service there is nothing to remove, so this succeeds without writing; the
    // null just added exists only in the local copy.
    if (!all[service].is_object()) return true;
    all[service].erase(account);
    return writeFileAtomically(file_, dumpJson(all)).ok;
}

#include "UserDefaults.h"

#include "FileLock.h"
#include "Files.h"
#include "KeepAside.h"
#include "Paths.h"

#include <charconv>
#include <memory>
#include <mutex>

namespace {
constexpr const char* kFileName = "defaults.json";
constexpr const char* kLockSuffix = ".lock";

std::string numberText(double d)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}
} // namespace

struct UserDefaults::Impl {
    mutable std::mutex mutex;
    bool loaded = false;
    std::filesystem::path path;
    Json registered = Json::object();
    // What this process reads: the file as last read or written, with the changes of this run
    // that are not on disk yet (their write failed) applied on top.
    Json stored = Json::object();
    // The file as last read or written, the identity it had then, and whether it was unreadable
    // (not a JSON object): such a file is kept aside before the first write replaces it.
    Json onDisk = Json::object();
    std::optional<FileIdentity> identity;
    bool unreadable = false;
    // Changes of this run not on disk yet: the key and its value, or null for a removal.
    Json unsaved = Json::object();
    std::string lastError;
    int batches = 0; // open Batches: writes wait for the last to end

    void readFromDisk()
    {
        identity = fileIdentity(path);
        onDisk = Json::object();
        unreadable = false;
        if (!identity) return;
        auto bytes = readFile(path);
        auto parsed = bytes ? parseJson(*bytes) : std::nullopt;
        if (parsed && parsed->is_object()) onDisk = std::move(*parsed);
        else unreadable = true;
    }

    // A change waits in memory while a batch is open, for its one write; otherwise it is written now.
    bool commit()
    {
        if (batches > 0) {
            mergeUnsaved();
            return true;
        }
        return write();
    }

    void mergeUnsaved()
    {
        stored = onDisk;
        for (const auto& [key, value] : unsaved.items()) {
            if (value.is_null()) stored.erase(key);
            else stored[key] = value;
        }
    }

    void ensureLoaded()
    {
        if (loaded) return;
        loaded = true;
        path = Paths::configDir() / kFileName;
        unsaved = Json::object();
        readFromDisk();
        mergeUnsaved();
    }

    Json lookup(const std::string& key)
    {
        ensureLoaded();
        if (const Json* v = valueForKey(stored, key)) return *v;
        if (const Json* v = valueForKey(registered, key)) return *v;
        return nullptr;
    }

    // Under the file's lock: the file as it is now (another instance may have written it),
    // this run's changes on top, written whole. On failure the changes stay for this run.
    bool write()
    {
        auto lockFile = path;
        lockFile += kLockSuffix;
        auto lock = FileLock::acquire(lockFile, &lastError);
        if (!lock) {
            mergeUnsaved();
            return false;
        }
        if (fileIdentity(path) != identity) readFromDisk();
        if (unreadable) {
            const KeptAside kept = keepUnreadableFileAside(path);
            if (!kept.ok) {
                lastError = kept.error;
                mergeUnsaved();
                return false;
            }
        }
        mergeUnsaved();
        FileResult written = writeFileAtomically(path, dumpJson(stored));
        lastError = written.ok ? std::string() : written.error;
        if (!written.ok) return false;
        onDisk = stored;
        identity = fileIdentity(path);
        unreadable = false;
        unsaved = Json::object();
        return true;
    }
};

namespace {
std::mutex& instanceMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

UserDefaults::UserDefaults() : impl_(new Impl) {}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(instanceMutex());
    // Never destroyed, and reset in place, so a reference kept by a long-lived object stays valid.
    static UserDefaults* instance = new UserDefaults;
    return *instance;
}

void UserDefaults::resetStandard()
{
    UserDefaults& d = standard();
    std::lock_guard lock(d.impl_->mutex);
    d.impl_->loaded = false;
    d.impl_->registered = Json::object();
    d.impl_->stored = Json::object();
    d.impl_->onDisk = Json::object();
    d.impl_->identity.reset();
    d.impl_->unreadable = false;
    d.impl_->unsaved = Json::object();
    d.impl_->lastError.clear();
}

void UserDefaults::registerDefaults(const Json& defaults)
{
    if (!defaults.is_object()) return;
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : defaults.items()) impl_->registered[key] = value;
}

Json UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key);
}

bool UserDefaults::hasStoredValue(const std::string& key) const
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    return hasKey(impl_->stored, key);
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    return truthValue(objectForKey(key), false);
}

long long UserDefaults::integerForKey(const std::string& key) const
{
    return integerValue(objectForKey(key));
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    return numberValue(objectForKey(key)); // 0 for anything that is not a number, truth or text
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    Json v = objectForKey(key);
    switch (v.type()) {
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return numberText(v.get<double>());
    case Json::value_t::boolean: return v.get<bool>() ? "1" : "0";
    default: return std::nullopt;
    }
}

bool UserDefaults::set(const std::string& key, const Json& value)
{
    if (value.is_null()) return remove(key);
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    impl_->unsaved[key] = value;
    return impl_->commit();
}

bool UserDefaults::remove(const std::string& key)
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    impl_->unsaved[key] = nullptr;
    return impl_->commit();
}

UserDefaults::Batch::Batch(UserDefaults& defaults) : defaults_(defaults)
{
    std::lock_guard lock(defaults_.impl_->mutex);
    ++defaults_.impl_->batches;
}

UserDefaults::Batch::~Batch()
{
    std::lock_guard lock(defaults_.impl_->mutex);
    Impl& impl = *defaults_.impl_;
    if (--impl.batches == 0 && impl.loaded && !impl.unsaved.empty()) impl.write();
}

const std::string& UserDefaults::lastError() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->lastError;
}

std::filesystem::path UserDefaults::filePath() const
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    return impl_->path;
}

void UserDefaults::removeLeftoverTemporaryFiles()
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    if (!fileExists(impl_->path.parent_path())) return;
    auto lockFile = impl_->path;
    lockFile += kLockSuffix;
    // Without waiting: an instance that holds the lock may be writing one of them right now.
    if (const auto held = FileLock::tryAcquire(lockFile)) removeAtomicWriteLeftovers(impl_->path);
}

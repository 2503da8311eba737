#include "UserDefaults.h"

#include "Files.h"
#include "Paths.h"

#include <charconv>
#include <memory>
#include <mutex>

namespace {
constexpr const char* kFileName = "defaults.json";
constexpr const char* kCorruptSuffix = ".corrupt";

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
    Json stored = Json::object();
    // The bytes of a file that was not a JSON object, kept aside before the first write replaces it.
    std::optional<std::string> corruptBytes;
    std::string lastError;

    void ensureLoaded()
    {
        if (loaded) return;
        loaded = true;
        path = Paths::configDir() / kFileName;
        stored = Json::object();
        corruptBytes.reset();
        auto bytes = readFile(path);
        if (!bytes) return;
        auto parsed = parseJson(*bytes);
        if (parsed && parsed->is_object()) stored = std::move(*parsed);
        else corruptBytes = std::move(*bytes);
    }

    Json lookup(const std::string& key)
    {
        ensureLoaded();
        if (const Json* v = valueForKey(stored, key)) return *v;
        if (const Json* v = valueForKey(registered, key)) return *v;
        return nullptr;
    }

    bool write()
    {
        if (corruptBytes) {
            auto aside = path;
            aside += kCorruptSuffix;
            FileResult kept = writeFileAtomically(aside, *corruptBytes);
            if (!kept.ok) {
                lastError = kept.error;
                return false;
            }
            corruptBytes.reset();
        }
        FileResult written = writeFileAtomically(path, dumpJson(stored));
        lastError = written.ok ? std::string() : written.error;
        return written.ok;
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
    d.impl_->corruptBytes.reset();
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
    impl_->stored[key] = value;
    return impl_->write();
}

bool UserDefaults::remove(const std::string& key)
{
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    impl_->stored.erase(key);
    return impl_->write();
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

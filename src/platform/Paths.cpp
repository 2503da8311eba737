/*
 * Works out the three folders from the environment on first request and then answers from a cached
 * value guarded by one mutex. Changes to the environment go unnoticed until reset() empties the
 * cache, while setForTesting fills it without consulting the environment. The getters return
 * copies, so no caller refers into the cache once the lock is released.
 */
#include "Paths.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Resolved {
    fs::path documents, config, temp;
};

std::mutex& pathsMutex()
{
    static std::mutex m;
    return m;
}
std::optional<Resolved>& resolved()
{
    static std::optional<Resolved> r;
    return r;
}

// An empty variable counts as unset, as does a relative XDG folder (those must be absolute).
std::optional<fs::path> variable(const char* name, bool mustBeAbsolute)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path p(value);
    if (mustBeAbsolute && !p.is_absolute()) return std::nullopt;
    return p;
}

fs::path homeDir()
{
    if (auto home = variable("HOME", false)) return *home;
    // The strings of the password entry lie in this buffer; the returned path copies the folder
    // name before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return fs::current_path();
}

fs::path systemTempDir()
{
    // With an error code the lookup reports failure here instead of throwing.
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : p;
}

Resolved resolveFromEnvironment()
{
    Resolved r;
    if (auto data = variable("KAVOLI_DATA_DIR", false)) {
        // One data folder is one whole installation, settings included.
        r.documents = *data;
        r.config = *data;
    } else {
        auto dataHome = variable("XDG_DATA_HOME", true);
        auto configHome = variable("XDG_CONFIG_HOME", true);
        r.documents = (dataHome ? *dataHome : homeDir() / ".local" / "share") / "kavoli";
        r.config = (configHome ? *configHome : homeDir() / ".config") / "kavoli";
    }
    r.temp = systemTempDir() / "kavoli";
    return r;
}

// The caller must hold pathsMutex(), since the first call fills the cache.
const Resolved& current()
{
    auto& r = resolved();
    if (!r) r = resolveFromEnvironment();
    return *r;
}
} // namespace

fs::path Paths::documentsDir()
{
    std::lock_guard lock(pathsMutex());
    return current().documents;
}

fs::path Paths::configDir()
{
    std::lock_guard lock(pathsMutex());
    return current().config;
}

fs::path Paths::tempDir()
{
    std::lock_guard lock(pathsMutex());
    return current().temp;
}

void Paths::reset()
{
    std::lock_guard lock(pathsMutex());
    resolved().reset();
}

void Paths::setForTesting(const fs::path& documents, const fs::path& config, const fs::path& temp)
{
    std::lock_guard lock(pathsMutex());
    resolved() = Resolved{documents, config, temp};
}

/*
 * Picks a folder that only this user can enter, trying the one named by the environment before a
 * per-user one in the temp folder. Both candidates must pass the same checks, and only a failure
 * of the second is reported.
 */
#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder itself (not a link to one), owned by this user, closed to everyone else.
bool isPrivateFolder(const fs::path& folder, std::string* why)
{
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the folder test below.
    if (::lstat(folder.c_str(), &info) != 0) {
        if (why) *why = folder.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (why) *why = folder.string() + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        if (why) *why = folder.string() + " belongs to another user";
        return false;
    }
    // Any group or other bit refuses the folder: 0700 passes, 0750 does not.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        if (why) *why = folder.string() + " is open to other users";
        return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> privateRuntimeFolder(std::string* why)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const fs::path folder(runtime);
        if (folder.is_absolute() && isPrivateFolder(folder, nullptr)) return folder;
    }
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    const fs::path own = temp / ("kavoli-" + std::to_string(::geteuid()));
    // EEXIST is normal after an earlier run. mkdir leaves an existing folder's owner and mode
    // alone, so the check below decides whether it will do.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = own.string() + ": " + std::generic_category().message(errno);
        return std::nullopt;
    }
    if (!isPrivateFolder(own, why)) return std::nullopt;
    return own;
}

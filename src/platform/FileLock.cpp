/*
 * Turns flock on a lock file into a movable object that one thread may take more than once. Taking
 * it looks the normalised path up in a map kept per thread: a hit only raises a count, a miss
 * opens the file, locks it and stores the descriptor. Each object carries just the path as its
 * key, and giving one up lowers the count until the last closes the descriptor. An object must go
 * on the thread that took it, since release looks only in the calling thread's map.
 */
#include "FileLock.h"

#include "Files.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace {

// The locks this thread holds: one descriptor each and how often it was taken. A flock belongs to
// an open file, so a second open in the same thread would wait for itself; other threads open
// their own and wait as another process would.
struct Held {
    int fd = -1;
    int depth = 0;
};

std::map<std::string, Held>& heldByThisThread()
{
    thread_local std::map<std::string, Held> held;
    return held;
}

std::string lockFailure(const std::filesystem::path& lockFile, int failure)
{
    return "Không khoá được tệp \"" + lockFile.filename().string() +
           "\": " + std::generic_category().message(failure);
}

int openLockFile(const std::filesystem::path& lockFile)
{
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold
    // the lock on after this process closed its own.
    const int flags = O_RDWR | O_CLOEXEC | O_CREAT;
    for (;;) {
        const int fd = ::open(lockFile.c_str(), flags, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

} // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, std::string* error)
{
    // Normalising is textual: "a/./b" and "a/b" share one key, but a symbolic link to the same
    // file does not.
    std::string key = lockFile.lexically_normal().string();
    auto& held = heldByThisThread();
    if (auto it = held.find(key); it != held.end()) {
        ++it->second.depth;
        return FileLock(std::move(key));
    }
    if (lockFile.has_parent_path()) {
        if (const FileResult made = createDirectories(lockFile.parent_path()); !made.ok) {
            if (error) *error = made.error;
            return std::nullopt;
        }
    }
    const int fd = openLockFile(lockFile);
    int failure = fd < 0 ? errno : 0;
    while (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved before close, which may change errno.
        failure = errno;
        ::close(fd);
        break;
    }
    if (failure != 0) {
        if (error) *error = lockFailure(lockFile, failure);
        return std::nullopt;
    }
    held[key] = Held{fd, 1};
    return FileLock(std::move(key));
}

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& lockFile, std::string* error)
{
    std::string key = lockFile.lexically_normal().string();
    auto& held = heldByThisThread();
    if (auto it = held.find(key); it != held.end()) {
        ++it->second.depth;
        return FileLock(std::move(key));
    }
    const int fd = openLockFile(lockFile);
    if (fd < 0) {
        if (error) *error = lockFailure(lockFile, errno);
        return std::nullopt;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int failure = errno;
        ::close(fd);
        // EWOULDBLOCK means another holder has it, so *error stays untouched.
        if (error && failure != EWOULDBLOCK) *error = lockFailure(lockFile, failure);
        return std::nullopt;
    }
    held[key] = Held{fd, 1};
    return FileLock(std::move(key));
}

FileLock::FileLock(FileLock&& other) noexcept : key_(std::move(other.key_))
{
    other.key_.clear();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        key_ = std::move(other.key_);
        other.key_.clear();
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release()
{
    if (key_.empty()) return;
    auto& held = heldByThisThread();
    // Taken twice, the depth goes 2, 1, 0, and only the second release closes the file.
    if (auto it = held.find(key_); it != held.end() && --it->second.depth == 0) {
        ::close(it->second.fd); // closing the only descriptor frees the lock
        held.erase(it);
    }
    key_.clear();
}

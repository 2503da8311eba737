#pragma once
// An exclusive lock shared by every process and thread that opens the same lock file: what one
// holder reads and writes under it, no other holder interleaves with. The lock file itself stays
// in place (removing it would let two holders lock two different files). A lock is released on
// the thread that took it, when the object goes.

#include <filesystem>
#include <optional>
#include <string>

class FileLock {
public:
    // Waits until the lock is free and takes it; the lock file (and its folder) is created when
    // missing. nullopt, with the reason in *error when given, when the lock file cannot be opened.
    // A thread that already holds the lock gets it again at once; it is free when the last goes.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile, std::string* error = nullptr);
    // Takes the lock only when nobody else holds it, without waiting; the lock file is created
    // in an existing folder. nullopt when another holder has it or the file cannot be opened or
    // locked; only in the second case is the reason put in *error, when given.
    static std::optional<FileLock> tryAcquire(const std::filesystem::path& lockFile,
                                              std::string* error = nullptr);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::string key) : key_(std::move(key)) {}
    void release();

    std::string key_; // empty once moved from or released
};

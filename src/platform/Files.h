#pragma once
// File helpers. Every data file is written whole and atomically; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

struct FileResult {
    bool ok = false;
    std::string error; // a short reason for the user when !ok
};

// Writes bytes to a temporary file in the same folder, fsyncs it and renames it over path.
// On failure the old file is untouched and no temporary file is left behind.
// The folder is created first when it is missing.
FileResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// writeFileAtomically in two steps, for bytes made on a worker thread: the bytes go to a
// temporary file beside the target and are fsynced (stage), and replace the target only when
// committed, which is a rename. A staged file that is dropped uncommitted is removed.
class StagedFile {
  public:
    // Writes bytes beside path; nullopt with the reason in failure when that failed.
    static std::optional<StagedFile> stage(const std::filesystem::path& path, std::string_view bytes,
                                           FileResult* failure = nullptr);
    // Hands a piece of the file's bytes to the file; false when it could not be written.
    using Writer = std::function<bool(std::string_view)>;
    // Makes the file's bytes, handing them to write in order; false when it could not make them all.
    using Producer = std::function<bool(const Writer& write)>;
    // stage of bytes made as they are written, so that they need not be held whole first: fails
    // when a write fails or produce answers false.
    static std::optional<StagedFile> stage(const std::filesystem::path& path, const Producer& produce,
                                           FileResult* failure = nullptr);
    // Where the staged bytes are until committed (empty once committed); for reading them back.
    const std::filesystem::path& stagedPath() const { return temp_; }
    // Renames the staged file over target, a file in the folder it was staged in.
    FileResult commit(const std::filesystem::path& target);
    FileResult commit() { return commit(target_); }
    const std::filesystem::path& target() const { return target_; }

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

  private:
    StagedFile(std::filesystem::path target, std::filesystem::path temp);
    std::filesystem::path target_;
    std::filesystem::path temp_; // empty once committed or moved from
};

// Removes the temporary files that interrupted writeFileAtomically calls left beside target:
// its own, and those of files whose names extend its name (target + ".unreadable-..."). Call it
// only while holding the lock that every writer of those files holds. Answers how many went.
int removeAtomicWriteLeftovers(const std::filesystem::path& target);
// The same for every file of folder: for a folder whose files are all written with
// writeFileAtomically under one lock.
int removeAtomicWriteLeftoversIn(const std::filesystem::path& folder);
// True for the name of a temporary file of writeFileAtomically (".<name>.tmp-...").
bool isAtomicWriteTemporaryName(std::string_view name);

// The whole file, or nullopt when it is missing or cannot be read. Only a regular file (a symbolic
// link to one too) is read: a pipe would block the reader for ever and a device never end. A file
// of more than limit bytes is not read either (nor one that grows past it while being read).
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

bool fileExists(const std::filesystem::path& path);
// Removes a file; true when it is gone afterwards (also when it never existed).
bool removeFile(const std::filesystem::path& path);
// Renames from to to, replacing to.
FileResult moveFile(const std::filesystem::path& from, const std::filesystem::path& to);
FileResult createDirectories(const std::filesystem::path& path);
// Seconds since 1970, or nullopt when the file is missing.
std::optional<double> modificationTime(const std::filesystem::path& path);

// What tells one version of a file from another without reading it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::int64_t mtimeNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// True for a name that stays inside the folder it is joined to: not empty, no "/" or "\\",
// not "." or "..". Every name that comes from a document passes this before it becomes a path.
bool isPlainFileName(std::string_view name);

// Fault injection for tests: from now on every writeFileAtomically fails with an I/O error once
// failAfterBytes bytes of the new content are written (0: before the first byte), the way a full
// disk would. nullopt writes normally again.
void setWriteFailureForTesting(std::optional<std::size_t> failAfterBytes);

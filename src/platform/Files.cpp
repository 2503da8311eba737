/*
 * Replaces whole files so that a reader sees either the old content or the new, and wraps other
 * file calls so that failures come back as values. writeFileAtomically and the copying path of
 * moveFile go through StagedFile: stage writes and fsyncs a temporary file beside the target,
 * commit renames it into place, and an object dropped in between unlinks it. The marker in the
 * temporary name is what the removal of leftovers later searches for. A process-wide fault limit,
 * read by the write loop, can make a write fail after a chosen number of bytes.
 */
#include "Files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kNoFault = static_cast<std::size_t>(-1);
// Atomic because a file may be staged on one thread while another sets the limit; the largest
// size_t stands for no fault.
std::atomic<std::size_t> injectedFailAfter{kNoFault};

std::string reason(int err)
{
    return std::generic_category().message(err);
}

// Names only the last path component, so the message does not show the folder.
FileResult failure(std::string what, const fs::path& path, int err)
{
    return {false, what + " \"" + path.filename().string() + "\": " + reason(err)};
}

FileResult success()
{
    return {true, {}};
}

constexpr char kTemporaryMark[] = ".tmp-";

// A name no other writer picks: the target's name, the process id and a random part.
std::string temporaryName(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    // Each thread has its own generator, so drawing a number needs no lock; the shared counter
    // already keeps the names of one process apart.
    thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + target.filename().string() + kTemporaryMark + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
}

// Writes all bytes; false with errno set on failure. written counts what went before in the same
// file, for the injected fault.
bool writeAll(int fd, std::string_view bytes, std::size_t& written)
{
    // Read once, so a limit changed midway does not affect this piece.
    const std::size_t limit = injectedFailAfter.load();
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (limit != kNoFault) {
            if (written + done >= limit) {
                errno = EIO;
                return false;
            }
            // Stops exactly at the limit: with limit 10, 4 bytes written before and 8 to write,
            // the chunk is 6, and the next turn finds 10 >= 10 and fails.
            chunk = std::min(chunk, limit - written - done);
        }
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            written += done;
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    written += done;
    return true;
}

// The injected fault of a file written whole, when its last byte is written.
bool reachedInjectedFault(std::size_t written)
{
    // writeAll leaves its loop without a further check once the piece is done, so a limit equal to
    // the file's size, or 0 for an empty file, is caught here.
    const std::size_t limit = injectedFailAfter.load();
    if (limit == kNoFault || written < limit) return false;
    errno = EIO;
    return true;
}

void syncFolder(const fs::path& folder)
{
    // Makes the rename itself durable; a folder that cannot be opened changes nothing already done.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

double toSeconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
} // namespace

void setWriteFailureForTesting(std::optional<std::size_t> failAfterBytes)
{
    injectedFailAfter = failAfterBytes ? *failAfterBytes : kNoFault;
}

FileResult createDirectories(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by the outcome, not by ec: a folder that already existed or that another process made
    // meanwhile is a success. ENOTDIR stands in when ec holds no error.
    if (fs::is_directory(path)) return success();
    return failure("Không tạo được thư mục", path, ec ? ec.value() : ENOTDIR);
}

std::optional<StagedFile> StagedFile::stage(const fs::path& path, std::string_view bytes, FileResult* failed)
{
    return stage(path, [bytes](const Writer& write) { return write(bytes); }, failed);
}

std::optional<StagedFile> StagedFile::stage(const fs::path& path, const Producer& produce, FileResult* failed)
{
    auto fail = [&](FileResult result) -> std::optional<StagedFile> {
        if (failed) *failed = std::move(result);
        return std::nullopt;
    };
    // A path such as "data/" has no file name to write to.
    if (path.filename().empty()) return fail(failure("Không ghi được tệp", path, EISDIR));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (auto made = createDirectories(folder); !made.ok) return fail(made);

    fs::path temp;
    int fd = -1;
    // Only a name already taken (EEXIST, because of O_EXCL) is worth another try; any other error
    // ends the loop with errno intact.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / temporaryName(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(failure("Không ghi được tệp", path, errno));

    // For failures while the descriptor is open; err is passed by value because close and unlink
    // may change errno.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(failure("Không ghi được tệp", path, err));
    };
    std::size_t written = 0;
    int writeError = 0;
    const Writer write = [&](std::string_view piece) {
        // The first error sticks: later pieces are refused, so a producer that ignores false
        // cannot have bytes written after a gap.
        if (writeError != 0) return false;
        if (!writeAll(fd, piece, written)) writeError = errno;
        return writeError == 0;
    };
    bool produced = false;
    try {
        produced = produce(write);
    } catch (...) {
        produced = false;
    }
    // Checked before produced: a producer that passes on the false of a failed write would
    // otherwise be reported as cancelled, without the real reason.
    if (writeError != 0) return abandon(writeError);
    if (!produced) return abandon(ECANCELED); // the producer gave up before the end
    if (reachedInjectedFault(written)) return abandon(errno);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd) != 0) return abandon(errno);
    // abandon is not used here, because the descriptor must not be closed a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(failure("Không ghi được tệp", path, err));
    }
    return StagedFile(path, temp);
}

StagedFile::StagedFile(fs::path target, fs::path temp) : target_(std::move(target)), temp_(std::move(temp)) {}

// A moved-from path has an unspecified value, so temp_ is emptied explicitly; otherwise the
// source's destructor could unlink the file the new object owns.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, fs::path()))
{
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, fs::path());
    }
    return *this;
}

StagedFile::~StagedFile()
{
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

FileResult StagedFile::commit(const fs::path& target)
{
    if (temp_.empty()) return failure("Không ghi được tệp", target, ENOENT);
    // Cleared before the rename, so the destructor leaves the path alone whatever the outcome, and
    // a second commit gets ENOENT.
    const fs::path temp = std::exchange(temp_, fs::path());
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return failure("Không ghi được tệp", target, err);
    }
    syncFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
    return success();
}

FileResult writeFileAtomically(const fs::path& path, std::string_view bytes)
{
    FileResult failed;
    auto staged = StagedFile::stage(path, bytes, &failed);
    if (!staged) return failed;
    return staged->commit();
}

namespace {

// Removes the temporary files in folder whose names begin with prefix ("." at least).
int removeLeftoversStartingWith(const fs::path& folder, const std::string& prefix)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    int removed = 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // With prefix ".a.json", both ".a.json.tmp-12-0-7" and ".a.json.bak.tmp-12-1-9" match; the
        // marker is looked for only after the prefix.
        if (name.rfind(prefix, 0) != 0 || name.find(kTemporaryMark, prefix.size()) == std::string::npos) continue;
        std::error_code kindError;
        if (!entry.is_regular_file(kindError)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace

bool isAtomicWriteTemporaryName(std::string_view name)
{
    // The search starts after the leading dot, so ".tmp-1", which has no target name before the
    // marker, is not accepted.
    return name.size() > 1 && name.front() == '.' && name.find(kTemporaryMark, 1) != std::string_view::npos;
}

int removeAtomicWriteLeftovers(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return removeLeftoversStartingWith(folder, "." + target.filename().string());
}

int removeAtomicWriteLeftoversIn(const fs::path& folder)
{
    return removeLeftoversStartingWith(folder, ".");
}

std::optional<std::string> readFile(const fs::path& path, std::size_t limit)
{
    // Opened without blocking, so that a pipe's open does not wait for a writer; refused by its kind.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    // fstat asks about the file actually opened, not about whatever the path names by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    // Only a hint: the loop reads to the end of the file, whatever size was announced.
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // bytes never exceeds limit, so the subtraction cannot wrap, as bytes.size() + n could
        // near the largest size_t.
        if (static_cast<std::size_t>(n) > limit - bytes.size()) {
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool removeFile(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
    // symlink_status does not follow links, so a dangling link that could not be removed still
    // counts as there.
    return !fs::exists(fs::symlink_status(path, ec));
}

FileResult moveFile(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0) return success();
    if (errno != EXDEV) return failure("Không chuyển được tệp", from, errno);
    // Another file system (the temporary folder may be one): copy whole, then drop the source.
    auto bytes = readFile(from);
    if (!bytes) return failure("Không đọc được tệp", from, errno ? errno : EIO);
    if (auto written = writeFileAtomically(to, *bytes); !written.ok) return written;
    // The source goes only after the copy is committed; if this fails, both files exist and the
    // caller gets an error.
    if (::unlink(from.c_str()) != 0) return failure("Không xoá được tệp", from, errno);
    return success();
}

std::optional<double> modificationTime(const fs::path& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return toSeconds(st.st_mtim);
}

// Follows symbolic links, so the identity is that of the file linked to.
std::optional<FileIdentity> fileIdentity(const fs::path& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return id;
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

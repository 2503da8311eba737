#include "InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

// The holder's process number, the program and the machine, a line each.
std::string recordText()
{
    return std::to_string(::getpid()) + "\nkavoli\n" + InstanceLock::thisMachine() + "\n";
}

// The machine a lock file names; empty when it names none (cleared, or not written whole). Only
// its head is read: a record is a few dozen bytes, and the file may be anything someone put there.
std::string machineIn(const std::filesystem::path& lockFile)
{
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    char head[512];
    ssize_t n;
    do {
        n = ::read(fd, head, sizeof head);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return {};
    std::istringstream lines(std::string(head, static_cast<std::size_t>(n)));
    std::string pid, program, machine;
    if (!std::getline(lines, pid) || !std::getline(lines, program) || !std::getline(lines, machine))
        return {};
    return machine;
}

bool writeWhole(int fd, const std::string& text)
{
    if (::ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces what the lock file says; only its holder writes it.
void rewrite(const std::filesystem::path& lockFile, const std::string& text)
{
    const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    writeWhole(fd, text);
    ::close(fd);
}

} // namespace

std::string InstanceLock::thisMachine()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

InstanceLock InstanceLock::tryTake(const std::filesystem::path& lockFile)
{
    InstanceLock taken;
    taken.file_ = lockFile;
    const std::string named = machineIn(lockFile);
    const bool otherMachine = !named.empty() && named != thisMachine();
    taken.lock_ = FileLock::tryAcquire(lockFile, &taken.error_);
    if (!taken.lock_) {
        if (!taken.error_.empty()) return taken; // NoLock
        taken.outcome_ = otherMachine ? Outcome::HeldElsewhere : Outcome::HeldHere;
        if (otherMachine) taken.otherMachine_ = named;
        return taken;
    }
    // Whatever the file says of this machine is stale now that nobody here holds the lock.
    if (otherMachine) {
        taken.outcome_ = Outcome::LeftByOtherMachine;
        taken.otherMachine_ = named;
        return taken;
    }
    taken.outcome_ = Outcome::Taken;
    taken.record();
    return taken;
}

void InstanceLock::takeOver()
{
    if (outcome_ != Outcome::LeftByOtherMachine) return;
    outcome_ = Outcome::Taken;
    record();
}

void InstanceLock::record()
{
    rewrite(file_, recordText());
    recorded_ = true;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : file_(std::move(other.file_)), lock_(std::move(other.lock_)), outcome_(other.outcome_),
      otherMachine_(std::move(other.otherMachine_)), error_(std::move(other.error_)),
      recorded_(other.recorded_)
{
    other.lock_.reset();
    other.recorded_ = false;
}

InstanceLock::~InstanceLock()
{
    // A start that did not open leaves another machine's name where it was.
    if (recorded_ && lock_) rewrite(file_, "");
}

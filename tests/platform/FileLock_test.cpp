#include "FileLock.h"
#include "Files.h"
#include "TestEnvironment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace {

class FileLockTest : public KavoliTest {
protected:
    std::filesystem::path lockFile() const { return root() / "folder" / "data.lock"; }

    // Whether a holder other than this thread (another process, in effect) could take it now.
    bool freeForOthers() const
    {
        const int fd = ::open(lockFile().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return taken;
    }
};

TEST_F(FileLockTest, HeldUntilTheLastHolderOfThisThreadGoes)
{
    {
        auto outer = FileLock::acquire(lockFile()); // the folder is made
        ASSERT_TRUE(outer.has_value());
        EXPECT_FALSE(freeForOthers());
        {
            auto inner = FileLock::acquire(lockFile()); // the same thread re-enters at once
            ASSERT_TRUE(inner.has_value());
            auto tried = FileLock::tryAcquire(lockFile());
            EXPECT_TRUE(tried.has_value());
            FileLock moved = std::move(*inner);
        }
        EXPECT_FALSE(freeForOthers());
    }
    EXPECT_TRUE(freeForOthers());
    EXPECT_TRUE(fileExists(lockFile())); // the lock file stays
}

TEST_F(FileLockTest, OthersWaitOrAreTurnedAway)
{
    ASSERT_TRUE(createDirectories(lockFile().parent_path()).ok);
    const int fd = ::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); // another instance
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(FileLock::tryAcquire(lockFile()).has_value());

    // Another thread of this process waits like another process would.
    bool taken = false;
    std::thread waiter([&] { taken = FileLock::acquire(lockFile()).has_value(); });
    ::close(fd); // releases: the waiter gets it
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(FileLock::tryAcquire(lockFile()).has_value());
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeIsReported)
{
    ASSERT_TRUE(writeFileAtomically(root() / "plain", "a file, not a folder").ok);
    std::string error;
    EXPECT_FALSE(FileLock::acquire(root() / "plain" / "x.lock", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileLock::tryAcquire(root() / "plain" / "x.lock").has_value());
}

} // namespace

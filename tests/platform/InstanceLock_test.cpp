// The instance lock against lock files as runs leave them: held or not by another open file (as
// another process holds it), naming this machine or another one, with a process number that is
// gone or now belongs to someone else.
#include "InstanceLock.h"
#include "TestEnvironment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

class InstanceLockTest : public KavoliTest {
  protected:
    std::filesystem::path lockFile() const { return root() / "data" / "kavoli.instance.lock"; }
    static std::string record(const std::string& pid, const std::string& machine)
    {
        return pid + "\nkavoli\n" + machine + "\n";
    }
    // Holds the lock as another process would, until released.
    void holdElsewhere()
    {
        otherHolder_ = ::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(otherHolder_, 0);
        ASSERT_EQ(::flock(otherHolder_, LOCK_EX | LOCK_NB), 0);
    }
    void releaseElsewhere()
    {
        if (otherHolder_ >= 0) ::close(otherHolder_);
        otherHolder_ = -1;
    }
    void TearDown() override
    {
        releaseElsewhere();
        KavoliTest::TearDown();
    }

  private:
    int otherHolder_ = -1;
};

TEST_F(InstanceLockTest, WhatARunLeftDecidesWhetherTheStartTakesTheFolderOrAsks)
{
    using Outcome = InstanceLock::Outcome;
    const std::string here = InstanceLock::thisMachine();
    const std::string living = std::to_string(::getppid()); // runs, and holds no lock of this folder
    struct Case {
        const char* name;
        std::optional<std::string> left; // the lock file's text; none: no file
        bool held;
        Outcome expected;
        std::string otherMachine;
    };
    const Case cases[] = {
        {"no lock file", std::nullopt, false, Outcome::Taken, ""},
        {"cleared by a normal end", "", false, Outcome::Taken, ""},
        {"a crash here, process gone", record("999999", here), false, Outcome::Taken, ""},
        {"a crash here, number reused", record(living, here), false, Outcome::Taken, ""},
        {"half a record", "123\nkav", false, Outcome::Taken, ""},
        {"a crash on another machine", record("42", "may-kho"), false, Outcome::LeftByOtherMachine,
         "may-kho"},
        {"running here", record(living, here), true, Outcome::HeldHere, ""},
        {"running here, not yet written", "", true, Outcome::HeldHere, ""},
        {"running on another machine", record("42", "may-kho"), true, Outcome::HeldElsewhere, "may-kho"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(lockFile().parent_path());
        std::filesystem::create_directories(lockFile().parent_path());
        if (c.left) writeText(lockFile(), *c.left);
        if (c.held) holdElsewhere();
        {
            const InstanceLock lock = InstanceLock::tryTake(lockFile());
            EXPECT_EQ(lock.outcome(), c.expected);
            EXPECT_EQ(lock.otherMachine(), c.otherMachine);
            if (c.expected == Outcome::Taken)
                EXPECT_EQ(readText(lockFile()), record(std::to_string(::getpid()), here));
        }
        // A start that did not take the folder leaves the holder's record as it was.
        if (c.expected != Outcome::Taken && c.left) EXPECT_EQ(readText(lockFile()), *c.left);
        releaseElsewhere();
    }
}

TEST_F(InstanceLockTest, OpeningAnywayNamesThisMachineUntilTheRunEnds)
{
    std::filesystem::create_directories(lockFile().parent_path());
    const std::string other = record("42", "may-kho");
    writeText(lockFile(), other);
    {
        InstanceLock declined = InstanceLock::tryTake(lockFile());
        ASSERT_EQ(declined.outcome(), InstanceLock::Outcome::LeftByOtherMachine);
    }
    EXPECT_EQ(readText(lockFile()), other); // the person said no: nothing changed
    {
        InstanceLock opened = InstanceLock::tryTake(lockFile());
        ASSERT_EQ(opened.outcome(), InstanceLock::Outcome::LeftByOtherMachine);
        opened.takeOver();
        EXPECT_EQ(opened.outcome(), InstanceLock::Outcome::Taken);
        EXPECT_EQ(readText(lockFile()), record(std::to_string(::getpid()), InstanceLock::thisMachine()));
    }
    EXPECT_EQ(readText(lockFile()), ""); // a normal end lets the folder go everywhere
    EXPECT_EQ(InstanceLock::tryTake(lockFile()).outcome(), InstanceLock::Outcome::Taken);
}

TEST_F(InstanceLockTest, AFolderThatTakesNoLockFileSaysWhy)
{
    writeText(root() / "plain", "a file, not a folder");
    const InstanceLock lock = InstanceLock::tryTake(root() / "plain" / "kavoli.instance.lock");
    EXPECT_EQ(lock.outcome(), InstanceLock::Outcome::NoLock);
    EXPECT_FALSE(lock.error().empty());
}

} // namespace

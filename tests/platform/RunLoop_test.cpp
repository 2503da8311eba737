#include "ManualRunLoop.h"
#include "TestEnvironment.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
class RunLoopTest : public KavoliTest {
protected:
    std::vector<std::string> ran;
    auto record(std::string what)
    {
        return [this, what] { ran.push_back(what); };
    }
};
} // namespace

TEST_F(RunLoopTest, MainIsTheInstalledLoop)
{
    EXPECT_EQ(&RunLoop::main(), &loop());
}

TEST_F(RunLoopTest, PostedTasksWaitForTheLoopAndRunInOrder)
{
    loop().post(record("a"));
    loop().post(record("b"));
    EXPECT_TRUE(ran.empty());
    loop().runPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RunLoopTest, TimersRunInTimeOrderEachAtItsOwnTime)
{
    const double start = loop().now();
    std::vector<double> at;
    loop().after(20, [&] { ran.push_back("20"); at.push_back(loop().now() - start); });
    loop().after(5, [&] { ran.push_back("5"); at.push_back(loop().now() - start); });
    loop().after(5, [&] { ran.push_back("5 later"); at.push_back(loop().now() - start); });
    loop().after(31, record("31"));

    loop().advance(4.99);
    EXPECT_TRUE(ran.empty());
    loop().advance(25.01);
    EXPECT_EQ(ran, (std::vector<std::string>{"5", "5 later", "20"}));
    EXPECT_EQ(at, (std::vector<double>{5, 5, 20}));
    EXPECT_DOUBLE_EQ(loop().now() - start, 30);
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
}

TEST_F(RunLoopTest, WorkScheduledDuringAdvanceRunsInTheSameAdvance)
{
    loop().after(1, [&] {
        ran.push_back("timer");
        loop().post(record("posted by timer"));
        loop().after(1, record("chained timer"));
    });
    loop().after(1.5, record("1.5"));
    loop().advance(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"timer", "posted by timer", "1.5", "chained timer"}));
}

TEST_F(RunLoopTest, CancelledTimersNeverRun)
{
    auto id = loop().after(1, record("cancelled"));
    loop().after(2, record("kept"));
    loop().cancel(id);
    loop().cancel(id);     // twice is harmless
    loop().cancel(99999); // unknown too
    loop().advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
}

TEST_F(RunLoopTest, TimerCancelledByAnEarlierOneAtTheSameTimeDoesNotRun)
{
    RunLoop::TimerId second = 0;
    loop().after(3, [&] { ran.push_back("first"); loop().cancel(second); });
    second = loop().after(3, record("second"));
    loop().advance(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilCancelled)
{
    int fired = 0;
    auto id = loop().every(30, [&] { ++fired; });
    loop().advance(29);
    EXPECT_EQ(fired, 0);
    loop().advance(1);
    EXPECT_EQ(fired, 1);
    loop().advance(95);
    EXPECT_EQ(fired, 4);
    loop().cancel(id);
    loop().advance(300);
    EXPECT_EQ(fired, 4);
}

TEST_F(RunLoopTest, RepeatingTimerCanCancelItselfWhileRunning)
{
    int fired = 0;
    RunLoop::TimerId id = 0;
    id = loop().every(1, [&] {
        if (++fired == 3) loop().cancel(id);
    });
    loop().advance(10);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, ZeroIntervalRepeatingTimerDoesNotHangAdvance)
{
    int fired = 0;
    loop().every(0, [&] { ++fired; });
    loop().advance(0.01);
    EXPECT_GT(fired, 0);
}

TEST_F(RunLoopTest, SetNowJumpsTheClockWithoutRunningTimers)
{
    loop().after(10, record("due"));
    loop().setNow(loop().now() + 100);
    EXPECT_TRUE(ran.empty());
    loop().runPending(); // now overdue, so it runs
    EXPECT_EQ(ran, (std::vector<std::string>{"due"}));
}

TEST_F(RunLoopTest, RunUntilWaitsForTasksPostedFromAnotherThread)
{
    std::atomic<bool> started{false};
    bool done = false;
    std::thread worker([&] {
        while (!started) std::this_thread::yield();
        RunLoop::main().post([&] { done = true; });
    });
    started = true;
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 10));
    worker.join();
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsRealTimeout)
{
    const double before = loop().now();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
    EXPECT_EQ(loop().now(), before); // real waiting leaves the virtual clock alone
}

TEST_F(RunLoopTest, ManyThreadsPostingLoseNoTask)
{
    std::atomic<int> posted{0};
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                loop().post([&] { ++ran; });
                ++posted;
            }
        });
    EXPECT_TRUE(loop().runUntil([&] { return ran == 1000; }, 10));
    for (auto& w : workers) w.join();
}

TEST(RunLoopDefault, RealClockLoopRunsDueTimers)
{
    ManualRunLoop real(ManualRunLoop::Clock::Real);
    bool fired = false;
    real.after(0.01, [&] { fired = true; });
    EXPECT_TRUE(real.runUntil([&] { return fired; }, 5));
}

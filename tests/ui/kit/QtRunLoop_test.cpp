#include "QtRunLoop.h"

#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Spins the event loop until done() or a generous bound of rounds; zero-delay timers need no waiting.
template <class F>
void spinUntil(F done)
{
    for (int i = 0; i < 10000 && !done(); ++i) QApplication::processEvents(QEventLoop::AllEvents);
}

TEST(QtRunLoop, PostFromAnotherThreadRunsOnTheMainThread)
{
    QtRunLoop loop;
    std::atomic<int> ran{0};
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            loop.post([&] {
                ranOn = QThread::currentThread();
                ++ran;
            });
    });
    worker.join();
    spinUntil([&] { return ran == 50; });
    EXPECT_EQ(ran, 50);
    EXPECT_EQ(ranOn, QApplication::instance()->thread());
}

TEST(QtRunLoop, PostedTasksRunInOrder)
{
    QtRunLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) loop.post([&order, i] { order.push_back(i); });
    spinUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(QtRunLoop, AfterRunsOnceAndCancelStopsIt)
{
    QtRunLoop loop;
    int a = 0, b = 0;
    const auto idA = loop.after(0, [&] { ++a; });
    const auto idB = loop.after(0, [&] { ++b; });
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idA, idB);
    loop.cancel(idB);
    spinUntil([&] { return a > 0; });
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    loop.cancel(idA); // finished: ignored
    loop.cancel(12345);
}

TEST(QtRunLoop, EveryRepeatsUntilCancelledFromItsOwnTask)
{
    QtRunLoop loop;
    int ticks = 0;
    RunLoop::TimerId id = 0;
    id = loop.every(0, [&] {
        if (++ticks == 3) loop.cancel(id);
    });
    spinUntil([&] { return ticks >= 3; });
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

TEST(QtRunLoop, NowIsTheWallClock)
{
    QtRunLoop loop;
    const double t = static_cast<double>(time(nullptr));
    EXPECT_NEAR(loop.now(), t, 2.0);
}

} // namespace

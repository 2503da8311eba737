#include "QtRunLoop.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimer>

#include <cmath>

QtRunLoop::QtRunLoop() : receiver_(std::make_unique<QObject>()) {}

QtRunLoop::~QtRunLoop()
{
    for (auto& [id, timer] : timers_) delete timer;
}

void QtRunLoop::post(Task task)
{
    // A queued call runs in the receiver's (main) thread; invokeMethod is safe from any thread.
    QMetaObject::invokeMethod(receiver_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

RunLoop::TimerId QtRunLoop::after(double delaySeconds, Task task)
{
    return start(delaySeconds, false, std::move(task));
}

RunLoop::TimerId QtRunLoop::every(double intervalSeconds, Task task)
{
    return start(intervalSeconds, true, std::move(task));
}

RunLoop::TimerId QtRunLoop::start(double seconds, bool repeat, Task task)
{
    const TimerId id = nextId_++;
    auto* timer = new QTimer();
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    const double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    timer->setInterval(static_cast<int>(std::min(ms, 2147483647.0)));
    QObject::connect(timer, &QTimer::timeout, [this, id, repeat, task = std::move(task)] {
        if (!repeat) {
            // Forget the timer before running, so the task may cancel or start others freely.
            auto it = timers_.find(id);
            if (it != timers_.end()) {
                it->second->deleteLater();
                timers_.erase(it);
            }
        }
        task();
    });
    timers_[id] = timer;
    timer->start();
    return id;
}

void QtRunLoop::cancel(TimerId id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater(); // it may be the timer whose task is running now
    timers_.erase(it);
}

double QtRunLoop::now() const
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

#pragma once
// The app's main queue on Qt's event loop: posted tasks as queued calls, delays and timers as QTimers.

#include "RunLoop.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

class QtRunLoop : public RunLoop {
public:
    // Create on the main thread, after the QApplication.
    QtRunLoop();
    ~QtRunLoop() override;

    void post(Task task) override;
    TimerId after(double delaySeconds, Task task) override;
    TimerId every(double intervalSeconds, Task task) override;
    void cancel(TimerId id) override;
    double now() const override;

private:
    TimerId start(double seconds, bool repeat, Task task);

    std::unique_ptr<QObject> receiver_; // main-thread target of posted tasks
    std::map<TimerId, QTimer*> timers_;
    TimerId nextId_ = 1;
};

#pragma once
// A virtual-clock run loop that times every task it runs on the main thread, so a benchmark can
// report the longest stretch the window would have stayed frozen (the longest single task).

#include "ManualRunLoop.h"

#include <atomic>
#include <chrono>

class TimedRunLoop : public ManualRunLoop {
  public:
    TimedRunLoop() : ManualRunLoop(Clock::Virtual) {}

    void post(Task task) override;
    TimerId after(double delaySeconds, Task task) override;
    TimerId every(double intervalSeconds, Task task) override;

    // Runs a call made straight from the benchmark as one main-thread task, timed as the others.
    template <class F> void timed(F&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        note(start);
    }
    // The longest task since the last reset, in milliseconds.
    double longestMs() const { return longest_.load(); }
    void resetLongest() { longest_ = 0; }

  private:
    Task wrap(Task task);
    void note(std::chrono::steady_clock::time_point start);
    std::atomic<double> longest_{0};
};

// The process's peak resident memory since the last resetPeakMemory(), in MB (Linux).
double peakMemoryMB();
double currentMemoryMB();
void resetPeakMemory();

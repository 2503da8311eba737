#include "TimedRunLoop.h"

#include <fstream>
#include <string>

void TimedRunLoop::note(std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double seen = longest_.load();
    while (ms > seen && !longest_.compare_exchange_weak(seen, ms)) {
    }
}

RunLoop::Task TimedRunLoop::wrap(Task task)
{
    if (!task) return task;
    return [this, task = std::move(task)] {
        const auto start = std::chrono::steady_clock::now();
        task();
        note(start);
    };
}

void TimedRunLoop::post(Task task)
{
    ManualRunLoop::post(wrap(std::move(task)));
}

RunLoop::TimerId TimedRunLoop::after(double delaySeconds, Task task)
{
    return ManualRunLoop::after(delaySeconds, wrap(std::move(task)));
}

RunLoop::TimerId TimedRunLoop::every(double intervalSeconds, Task task)
{
    return ManualRunLoop::every(intervalSeconds, wrap(std::move(task)));
}

namespace {
double statusFieldMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0; // kB
    return 0;
}
} // namespace

double peakMemoryMB()
{
    return statusFieldMB("VmHWM");
}

double currentMemoryMB()
{
    return statusFieldMB("VmRSS");
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current RSS
}

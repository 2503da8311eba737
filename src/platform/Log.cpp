/*
 * Passes each line to the installed sink, or to standard error without one, under a mutex the
 * setter shares.
 */
#include "Log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& logSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void logLine(const std::string& line)
{
    std::lock_guard lock(logMutex());
    if (logSink()) {
        // Called with the mutex held, so a sink must not call logLine itself.
        logSink()(line);
        return;
    }
    std::fprintf(stderr, "kavoli: %s\n", line.c_str());
}

void setLogSinkForTesting(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

#pragma once
// Processor time the calling thread has used: what a benchmark of the main thread's own work reads.

#include <cstdint>
#include <ctime>

inline std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

inline double threadCpuSeconds()
{
    return static_cast<double>(threadCpuNanoseconds()) * 1e-9;
}

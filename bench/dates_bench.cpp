// Date conversions as the lists make them: a day heading, a short date and the start of a day,
// on the process time zone (TZ left as the machine's or set, as the environment has it).
#include "Dates.h"

#include <benchmark/benchmark.h>

namespace {

const double kSomeDay = 1729500000; // October 2024

void BM_FormatDate(benchmark::State& state)
{
    double ts = kSomeDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatDate(ts, "dd/MM/yyyy"));
        ts += 3600;
    }
}
BENCHMARK(BM_FormatDate);

void BM_WeekdayDateHeading(benchmark::State& state)
{
    double ts = kSomeDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(weekdayDateHeading(ts));
        ts += 3600;
    }
}
BENCHMARK(BM_WeekdayDateHeading);

void BM_StartOfDay(benchmark::State& state)
{
    double ts = kSomeDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(startOfDay(ts));
        ts += 3600;
    }
}
BENCHMARK(BM_StartOfDay);

} // namespace

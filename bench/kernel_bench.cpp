// Kernel speed: money texts and amounts in words beside snprintf("%lld") of the same amounts, and
// the weighing-code parse. Target: bv_format_money within 3 × snprintf.
#include "bv_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// A spread of amounts from a few đồng to hundreds of billions, both signs, some with fractions.
const std::vector<double>& amounts()
{
    // Built on the first call and then kept, so every benchmark here runs over the same 1024
    // amounts; the fixed seed makes them the same from run to run.
    static const std::vector<double> values = [] {
        std::vector<double> v;
        // The shifts and xors below need a nonzero start, since zero would stay zero for good.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 1024; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            double magnitude = 1;
            // Picks 1 to 12 digits, so that short amounts come up as often as long ones: x % 12 ==
            // 2 gives 3 digits, a magnitude of 1000 and an amount from 0 to 999.
            for (int d = 0, digits = static_cast<int>(x % 12) + 1; d < digits; ++d)
                magnitude *= 10;
            double a = static_cast<double>(x % static_cast<uint64_t>(magnitude));
            // Amounts stay below 10^12, where a double holds a half exactly. Multiples of 15 take
            // both changes: 7 becomes -7.5.
            if (i % 3 == 0) a += 0.5;
            if (i % 5 == 0) a = -a;
            v.push_back(a);
        }
        return v;
    }();
    return values;
}

const char* const kCodes[] = {"10684", "10T684", "1T5", "2000000000", " 6 545 ", "10.684", "0", "T"};

void BM_FormatMoney(benchmark::State& state)
{
    char buf[128];
    for (auto _ : state) {
        for (double a : amounts()) {
            bv_format_money(buf, sizeof buf, a);
            // Keeps the compiler from dropping the writes to a buffer that nothing reads.
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amounts().size()));
}
BENCHMARK(BM_FormatMoney);

void BM_SnprintfLld(benchmark::State& state)
{
    char buf[128];
    for (auto _ : state) {
        for (double a : amounts()) {
            // The cast drops the fraction, so -7.5 prints as -7; the baseline does integer work
            // only.
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a));
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amounts().size()));
}
BENCHMARK(BM_SnprintfLld);

void BM_AmountWords(benchmark::State& state)
{
    char buf[1024];
    for (auto _ : state) {
        for (double a : amounts()) {
            bv_amount_words(buf, sizeof buf, a);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(amounts().size()));
}
BENCHMARK(BM_AmountWords);

// Both formatters timed in the same iterations; the counters give the ratios to snprintf.
void BM_RatioToSnprintf(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    char buf[1024];
    Clock::duration money{}, words{}, printf{};
    for (auto _ : state) {
        // The three passes take turns within each iteration, so a slow spell of the machine tends
        // to weigh on them alike; the clock is read only between whole passes, which keeps its
        // cost out of the single calls.
        auto t0 = Clock::now();
        for (double a : amounts()) {
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a));
            benchmark::DoNotOptimize(buf);
        }
        auto t1 = Clock::now();
        for (double a : amounts()) {
            bv_format_money(buf, sizeof buf, a);
            benchmark::DoNotOptimize(buf);
        }
        auto t2 = Clock::now();
        for (double a : amounts()) {
            bv_amount_words(buf, sizeof buf, a);
            benchmark::DoNotOptimize(buf);
        }
        auto t3 = Clock::now();
        printf += t1 - t0;
        money += t2 - t1;
        words += t3 - t2;
    }
    // Ratios of total times, so the clock's unit cancels out: 300 ticks against 100 gives 3.0.
    const double p = static_cast<double>(printf.count());
    state.counters["money_vs_snprintf"] = static_cast<double>(money.count()) / p;
    state.counters["words_vs_snprintf"] = static_cast<double>(words.count()) / p;
}
BENCHMARK(BM_RatioToSnprintf);

void BM_ParseWeightCode(benchmark::State& state)
{
    int64_t kg = 0, tons = 0, rem = 0;
    for (auto _ : state) {
        for (const char* code : kCodes) {
            benchmark::DoNotOptimize(bv_parse_weight_code(code, &kg, &tons, &rem));
        }
    }
    // Counts codes, not passes, and follows the array when a code is added.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kCodes)));
}
BENCHMARK(BM_ParseWeightCode);

} // namespace

// Invoice computation and the derived debt and excluded-cost lines.
//   recomputeInvoice of a 40-row invoice: target within 50 µs.
//   excludedSectionLinesOfInvoices over one month and over every invoice of five years, and
//   houseDebtLinesOfInvoice across a month, on the generated document (KAVOLI_BENCH_YEARS).

#include "BVStore.h"
#include "Dates.h"
#include "GeneratedYears.h"
#include "FortyRowInvoice.h"
#include "ScratchInstallation.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Settings live in a throwaway folder so the benchmark never touches the user's own.
void useScratchFolders(bool roundTotals)
{
    static const ScratchInstallation scratch("calc");
    BVStore::setRoundTotal(roundTotals);
}

void BM_RecomputeInvoice40Rows(benchmark::State& state)
{
    useScratchFolders(state.range(0) != 0);
    Json invoice = fortyRowDraft();
    for (auto _ : state) {
        BVStore::recomputeInvoice(invoice);
        benchmark::DoNotOptimize(invoice);
    }
}
BENCHMARK(BM_RecomputeInvoice40Rows)->Arg(0)->Arg(1)->ArgName("round")->Unit(benchmark::kMicrosecond);

// A fresh copy each time, as the form hands in a newly built invoice; the copy is measured alone
// below so the two can be told apart.
void BM_RecomputeInvoice40RowsFromFreshCopy(benchmark::State& state)
{
    useScratchFolders(false);
    const Json built = fortyRowDraft();
    for (auto _ : state) {
        Json invoice = built;
        BVStore::recomputeInvoice(invoice);
        benchmark::DoNotOptimize(invoice);
    }
}
BENCHMARK(BM_RecomputeInvoice40RowsFromFreshCopy)->Unit(benchmark::kMicrosecond);

void BM_Copy40RowInvoice(benchmark::State& state)
{
    const Json built = fortyRowDraft();
    for (auto _ : state) {
        Json invoice = built;
        benchmark::DoNotOptimize(invoice);
    }
}
BENCHMARK(BM_Copy40RowInvoice)->Unit(benchmark::kMicrosecond);

// The generated invoices, every second one keeping "anuong" and "khac" out of its total (the
// generator itself counts every section), so the lines are really built, not only looked for.
const Json& fiveYearInvoices()
{
    static const Json invoices = [] {
        Json list = makeFiveYearDocument(benchmarkOptions())["invoices"];
        for (std::size_t i = 0; i < list.size(); i += 2) {
            list[i]["includeInTotal"]["anuong"] = false;
            list[i]["includeInTotal"]["khac"] = false;
        }
        return list;
    }();
    return invoices;
}

// The invoices of the benchmark month, as the history's month page holds them.
const Json& oneMonthOfInvoices()
{
    static const Json month = [] {
        const double start = benchmarkMonth();
        const double end = addMonths(start, 1);
        Json list = Json::array();
        for (const Json& invoice : fiveYearInvoices()) {
            const double ts = invoice["ts"].get<double>();
            if (ts >= start && ts < end) list.push_back(invoice);
        }
        return list;
    }();
    return month;
}

// The costs kept outside totals over a list of invoices.
void excludedLinesOf(benchmark::State& state, const Json& invoices)
{
    useScratchFolders(false);
    std::size_t lines = 0;
    for (auto _ : state) {
        const Json result = BVStore::excludedSectionLinesOfInvoices(invoices);
        lines = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["invoices"] = static_cast<double>(invoices.size());
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_ExcludedLinesOneMonth(benchmark::State& state)
{
    excludedLinesOf(state, oneMonthOfInvoices());
}
BENCHMARK(BM_ExcludedLinesOneMonth)->Unit(benchmark::kMicrosecond);

void BM_ExcludedLinesFiveYears(benchmark::State& state)
{
    excludedLinesOf(state, fiveYearInvoices());
}
BENCHMARK(BM_ExcludedLinesFiveYears)->Unit(benchmark::kMillisecond);

void BM_HouseDebtLinesOneMonth(benchmark::State& state)
{
    useScratchFolders(false);
    const Json& invoices = oneMonthOfInvoices();
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const Json& invoice : invoices) {
            const Json result = BVStore::houseDebtLinesOfInvoice(invoice);
            lines += result.size();
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["invoices"] = static_cast<double>(invoices.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_HouseDebtLinesOneMonth)->Unit(benchmark::kMicrosecond);

} // namespace

// The three-way merge of unsent work on the generated five-year document, beside what the sync
// gate's comparison of the same two documents costs: 10 records changed on each side (invoices,
// receipts, a tare entry and a saved house among them), one added on each.
#include "BVSyncGate.h"
#include "BVSyncMerge.h"
#include "FiveYearDocument.h"

#include <benchmark/benchmark.h>

namespace {

struct ThreeDocuments {
    Json base, local, remote;
};

const ThreeDocuments& documents()
{
    static const ThreeDocuments docs = [] {
        ThreeDocuments d;
        d.base = makeFiveYearDocument();
        d.local = d.base;
        d.remote = d.base;
        auto change = [](Json& document, int offset, const std::string& by) {
            for (int i = 0; i < 7; ++i) document["invoices"][static_cast<std::size_t>(offset + i * 600)]["note"] = by;
            document["revenues"][static_cast<std::size_t>(offset + 1)]["note"] = by;
            document["biHistory"][static_cast<std::size_t>(offset + 2)]["note"] = by;
            document["savedHouses"][static_cast<std::size_t>(offset % 100)]["note"] = by;
            document["invoices"].push_back({{"id", "NEW-" + by}, {"ts", 1.7e9}});
        };
        change(d.local, 10, "local");
        change(d.remote, 20, "remote");
        return d;
    }();
    return docs;
}

// Today's comparison: the records of the device's document that the other one lacks or holds changed.
void BM_GateCompare(benchmark::State& state)
{
    const ThreeDocuments& d = documents();
    for (auto _ : state) benchmark::DoNotOptimize(BVSyncGate::recordsLostTo(d.local, d.remote));
}
BENCHMARK(BM_GateCompare)->Unit(benchmark::kMillisecond);

// The merge's decisions alone.
void BM_MergePlan(benchmark::State& state)
{
    const ThreeDocuments& d = documents();
    for (auto _ : state) benchmark::DoNotOptimize(BVSyncMerge::plan(d.base, d.local, d.remote));
}
BENCHMARK(BM_MergePlan)->Unit(benchmark::kMillisecond);

// The whole merge: decisions and the merged document, made from a remote document the caller
// owns (as the engines do with the one they parsed); the copy handed in is made outside the timing.
void BM_MergeWhole(benchmark::State& state)
{
    const ThreeDocuments& d = documents();
    for (auto _ : state) {
        state.PauseTiming();
        Json remote = d.remote;
        state.ResumeTiming();
        const BVSyncMerge merge = BVSyncMerge::plan(d.base, d.local, remote);
        Json merged = merge.documentFrom(std::move(remote), d.local);
        benchmark::DoNotOptimize(merged);
        state.PauseTiming();
        { Json doomed = std::move(merged); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeWhole)->Unit(benchmark::kMillisecond);

} // namespace

// The sync gate on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise): what the comparison of a replacement costs
// beside parsing the received bytes, and a whole replacement with its kept records.
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVSyncGate.h"
#include "DocumentOnDisk.h"

#include <benchmark/benchmark.h>

namespace {

DocumentOnDisk& store()
{
    static DocumentOnDisk instance("sync");
    return instance;
}

// What another device uploads: the same five years with one invoice changed and one new.
const std::string& incomingBytes()
{
    static const std::string bytes = [] {
        Json incoming = store().document;
        incoming["invoices"][100]["note"] = "sửa trên máy khác";
        incoming["invoices"].push_back({{"id", "NEW-ON-OTHER-DEVICE"}, {"ts", 1.7e9}});
        return dumpJson(incoming);
    }();
    return bytes;
}

// Baseline: parsing the received bytes.
void BM_ParseIncoming(benchmark::State& state)
{
    const std::string& bytes = incomingBytes();
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(bytes));
    state.counters["MB"] = bytes.size() / 1e6;
}
BENCHMARK(BM_ParseIncoming)->Unit(benchmark::kMillisecond);

// The gate's decision: parse, normalise and compare with the document the device holds.
void BM_GateParseAndCompare(benchmark::State& state)
{
    store().reset();
    bvstore::currentDocument();
    const std::string& bytes = incomingBytes();
    for (auto _ : state) {
        auto parsed = parseJson(bytes);
        Json lost = BVSyncGate::recordsLostTo(bvstore::currentDocument(), bvstore::normalisedDocument(std::move(*parsed)));
        benchmark::DoNotOptimize(lost);
    }
}
BENCHMARK(BM_GateParseAndCompare)->Unit(benchmark::kMillisecond);

// A whole replacement: decision, kept records and the data file written.
void BM_GateReplaceStore(benchmark::State& state)
{
    const std::string& bytes = incomingBytes();
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        bvstore::currentDocument();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVSyncGate::replaceStore(bytes, "bench"));
    }
}
BENCHMARK(BM_GateReplaceStore)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The store on the generated five-year document: reads that reuse the last parse, writes that
// rewrite the whole file, and settings reads, beside the plain costs they are measured against.
#include "BVHistoryIndex.h"
#include "BVStore.h"
#include "Dates.h"
#include "DocumentOnDisk.h"
#include "Files.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

DocumentOnDisk& store()
{
    static DocumentOnDisk instance("store");
    return instance;
}

std::string middleInvoiceId()
{
    return store().document["invoices"][2250]["id"].get<std::string>();
}

void BM_LoadInvoicesFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVStore::loadInvoices());
    }
    state.counters["MB"] = store().bytes.size() / 1e6;
}
BENCHMARK(BM_LoadInvoicesFirst)->Unit(benchmark::kMillisecond);

void BM_LoadInvoicesRepeated(benchmark::State& state)
{
    store().reset();
    BVStore::loadInvoices();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::loadInvoices());
}
BENCHMARK(BM_LoadInvoicesRepeated)->Unit(benchmark::kMillisecond);

// What a screen showing one month needs instead: that month's invoices copied out of the parsed
// lists (October 2024, about 75 invoices).
void BM_CopyMonthOfInvoices(benchmark::State& state)
{
    store().reset();
    const auto index = BVHistoryIndex::ofStore();
    const double start = makeLocalDate(2024, 10, 1), end = makeLocalDate(2024, 11, 1);
    std::size_t count = 0;
    for (auto _ : state) {
        Json month = Json::array();
        for (const Json* invoice : index->invoicesBetween(start, end))
            month.push_back(*invoice);
        count = month.size();
        benchmark::DoNotOptimize(month);
    }
    state.counters["invoices"] = static_cast<double>(count);
}
BENCHMARK(BM_CopyMonthOfInvoices)->Unit(benchmark::kMicrosecond);

void BM_InvoiceWithIdFirst(benchmark::State& state)
{
    const std::string id = middleInvoiceId();
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVStore::invoiceWithId(id));
    }
}
BENCHMARK(BM_InvoiceWithIdFirst)->Unit(benchmark::kMillisecond);

void BM_InvoiceWithIdRepeated(benchmark::State& state)
{
    store().reset();
    const std::string id = middleInvoiceId();
    BVStore::invoiceWithId(id);
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::invoiceWithId(id));
}
BENCHMARK(BM_InvoiceWithIdRepeated)->Unit(benchmark::kMicrosecond);

// One invoice looked up with the CPU caches emptied first, a different one each time: the hot loop
// above finds the same record in cache every time.
void BM_InvoiceWithIdColdCaches(benchmark::State& state)
{
    store().reset();
    BVStore::invoiceWithId(middleInvoiceId());
    const Json& invoices = store().document["invoices"];
    std::vector<char> evict(64 << 20);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < evict.size(); i += 64)
            evict[i] = static_cast<char>(evict[i] + 1);
        const std::string id = invoices[next].at("id").get<std::string>();
        next = (next + 997) % invoices.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVStore::invoiceWithId(id));
    }
    benchmark::DoNotOptimize(evict.data());
}
BENCHMARK(BM_InvoiceWithIdColdCaches)->Unit(benchmark::kMicrosecond);

// The upsert as in the app: the history index holds the lists the store handed out, and is made
// again after each write as the screens do when told of the change.
void BM_UpsertInvoice(benchmark::State& state)
{
    store().reset();
    Json invoice = BVStore::invoiceWithId(middleInvoiceId());
    auto index = BVHistoryIndex::ofStore();
    double note = 0;
    for (auto _ : state) {
        invoice["note"] = "sửa " + std::to_string(note++);
        if (!BVStore::upsertInvoice(invoice)) state.SkipWithError("write failed");
        state.PauseTiming();
        index = BVHistoryIndex::ofStore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpsertInvoice)->Unit(benchmark::kMillisecond);

// Baseline of the upsert: encoding the document as the store holds it and writing it atomically,
// with the same index alive.
void BM_SerializeAndWriteBaseline(benchmark::State& state)
{
    store().reset();
    const auto index = BVHistoryIndex::ofStore();
    const Json stored = BVStore::loadRootDictionary();
    const auto path = store().scratch.root() / "docs" / "baseline.json";
    for (auto _ : state) {
        const std::string bytes = dumpJson(stored);
        if (!writeFileAtomically(path, bytes).ok) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SerializeAndWriteBaseline)->Unit(benchmark::kMillisecond);

void BM_SettingsReadDevice(benchmark::State& state)
{
    store().reset();
    BVStore::setActiveSettingsUsername(std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::defaultSalePriceT());
}
BENCHMARK(BM_SettingsReadDevice)->Unit(benchmark::kMicrosecond);

void BM_SettingsReadAccount(benchmark::State& state)
{
    store().reset();
    BVStore::setActiveSettingsUsername(std::string("owner"));
    BVStore::roundTotal();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::roundTotal());
    BVStore::setActiveSettingsUsername(std::nullopt);
}
BENCHMARK(BM_SettingsReadAccount)->Unit(benchmark::kMicrosecond);

} // namespace

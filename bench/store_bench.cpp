// The store on the generated five-year document: reads that reuse the last parse, writes that
// rewrite the whole file, and settings reads, beside the plain costs they are measured against.
#include "BVStore.h"
#include "DocumentOnDisk.h"
#include "Files.h"

#include <benchmark/benchmark.h>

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

// Baseline of the repeated load: copying the invoices out of a parsed document.
void BM_CopyInvoicesBaseline(benchmark::State& state)
{
    const Json& invoices = store().document["invoices"];
    for (auto _ : state) {
        Json copy = invoices;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyInvoicesBaseline)->Unit(benchmark::kMillisecond);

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

void BM_UpsertInvoice(benchmark::State& state)
{
    store().reset();
    Json invoice = BVStore::invoiceWithId(middleInvoiceId());
    double note = 0;
    for (auto _ : state) {
        invoice["note"] = "sửa " + std::to_string(note++);
        if (!BVStore::upsertInvoice(invoice)) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_UpsertInvoice)->Unit(benchmark::kMillisecond);

// Baseline of the upsert: encoding the same document and writing it atomically.
void BM_SerializeAndWriteBaseline(benchmark::State& state)
{
    const auto path = store().scratch.root() / "docs" / "baseline.json";
    for (auto _ : state) {
        const std::string bytes = dumpJson(store().document);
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

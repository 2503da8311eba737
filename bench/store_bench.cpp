// The store on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise): reads that reuse the last parse, writes that
// rewrite the whole file, and settings reads, beside the plain costs they are measured against.
// The writes and the lookups by id also at one and twenty years (the argument).
#include "BVHistoryIndex.h"
#include "BVRevenueIndex.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "FiveYearDocument.h"
#include "GeneratedYears.h"
#include "ScratchInstallation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace {

// The generated document of that many years (the busy five years of the other benchmarks,
// scaled) as the data file of a scratch installation.
class SizedStore {
  public:
    struct Made {
        Json document;
        std::string bytes;
    };

    const Made& made(int years)
    {
        auto it = made_.find(years);
        if (it == made_.end()) {
            Json document = makeFiveYearDocument(optionsForYears(years));
            std::string bytes = dumpJson(document);
            it = made_.emplace(years, Made{std::move(document), std::move(bytes)}).first;
        }
        return it->second;
    }

    // Puts the document back as a new file, so the next read parses it.
    const Made& reset(int years = benchmarkYears())
    {
        const Made& m = made(years);
        writeFileAtomically(BVStore::syncFilePath(), m.bytes);
        return m;
    }

    const ScratchInstallation scratch{"store"};

  private:
    std::map<int, Made> made_;
};

SizedStore& store()
{
    static SizedStore instance;
    return instance;
}

std::string middleInvoiceId(int years = benchmarkYears())
{
    const Json& invoices = store().made(years).document["invoices"];
    return invoices[invoices.size() / 2]["id"].get<std::string>();
}

int yearsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// The indexes the history and the revenue list keep of the store's lists, made as those screens
// make them when told of a change; nothing else holds them, as in the app.
void makeIndexesAsTheScreens()
{
    BVHistoryIndex::ofStore();
    BVRevenueIndex::ofStore();
}

void BM_LoadInvoicesFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store().reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVStore::loadInvoices());
    }
    state.counters["MB"] = store().made(benchmarkYears()).bytes.size() / 1e6;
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
// lists (October 2025, about 75 invoices at five years).
void BM_CopyMonthOfInvoices(benchmark::State& state)
{
    store().reset();
    const auto index = BVHistoryIndex::ofStore();
    const double start = benchmarkMonth(), end = addMonths(start, 1);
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
    const int years = yearsOf(state);
    store().reset(years);
    const std::string id = middleInvoiceId(years);
    BVStore::invoiceWithId(id);
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::invoiceWithId(id));
}
BENCHMARK(BM_InvoiceWithIdRepeated)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

// One invoice looked up with the CPU caches emptied first, a different one each time: the hot loop
// above finds the same record in cache every time.
void BM_InvoiceWithIdColdCaches(benchmark::State& state)
{
    const int years = yearsOf(state);
    const Json& invoices = store().reset(years).document["invoices"];
    BVStore::invoiceWithId(middleInvoiceId(years));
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
// A fixed count: emptying the caches takes far longer than the lookup it prepares.
BENCHMARK(BM_InvoiceWithIdColdCaches)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// A write as in the app: both indexes made of the lists the store handed out, and made again
// after each write. "copies" counts the writes that copied the whole parse.
void writeBenchmark(benchmark::State& state, const std::function<bool(std::size_t round)>& write)
{
    store().reset(yearsOf(state));
    makeIndexesAsTheScreens();
    const std::size_t copiesBefore = bvstore::documentCopiesForTesting();
    std::size_t round = 0;
    for (auto _ : state) {
        if (!write(round++)) state.SkipWithError("write failed");
        state.PauseTiming();
        makeIndexesAsTheScreens();
        state.ResumeTiming();
    }
    state.counters["copies"] = static_cast<double>(bvstore::documentCopiesForTesting() - copiesBefore);
    BVStore::setActiveSettingsUsername(std::nullopt);
}

void BM_UpsertInvoice(benchmark::State& state)
{
    store().reset(yearsOf(state));
    Json invoice = BVStore::invoiceWithId(middleInvoiceId(yearsOf(state)));
    writeBenchmark(state, [&](std::size_t round) {
        invoice["note"] = "sửa " + std::to_string(round);
        return BVStore::upsertInvoice(invoice);
    });
}
BENCHMARK(BM_UpsertInvoice)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// An id no record has: the document stays the same size, and the file is written all the same.
void BM_DeleteInvoice(benchmark::State& state)
{
    writeBenchmark(state, [](std::size_t) { return BVStore::deleteInvoiceWithId("không có"); });
}
BENCHMARK(BM_DeleteInvoice)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// The receipt is computed first, as every receipt the revenue form saves.
void BM_UpsertRevenue(benchmark::State& state)
{
    const Json& revenues = store().made(yearsOf(state)).document["revenues"];
    Json receipt = revenues[revenues.size() / 2];
    writeBenchmark(state, [&](std::size_t round) {
        receipt["note"] = "sửa " + std::to_string(round);
        return BVStore::upsertRevenue(receipt);
    });
}
BENCHMARK(BM_UpsertRevenue)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// A business setting of the signed-in account, kept inside the document.
void BM_SettingWrite(benchmark::State& state)
{
    BVStore::setActiveSettingsUsername(std::string("owner"));
    writeBenchmark(state, [](std::size_t round) { return BVStore::setRoundTotal(round % 2 == 0); });
}
BENCHMARK(BM_SettingWrite)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// The whole invoice list handed over, as a caller that made it moves it in; the caller's copy is
// made outside the timing.
void BM_SaveInvoices(benchmark::State& state)
{
    const Json& invoices = store().made(yearsOf(state)).document["invoices"];
    writeBenchmark(state, [&](std::size_t) {
        state.PauseTiming();
        Json handed = invoices;
        state.ResumeTiming();
        return BVStore::saveInvoices(std::move(handed));
    });
}
BENCHMARK(BM_SaveInvoices)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// Baseline of the writes: encoding the document as the store holds it and writing it atomically,
// with the same indexes alive.
void BM_SerializeAndWriteBaseline(benchmark::State& state)
{
    store().reset(yearsOf(state));
    makeIndexesAsTheScreens();
    const Json stored = BVStore::loadRootDictionary();
    const auto path = store().scratch.root() / "docs" / "baseline.json";
    for (auto _ : state) {
        const std::string bytes = dumpJson(stored);
        if (!writeFileAtomically(path, bytes).ok) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SerializeAndWriteBaseline)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// The floor of every write: the bytes the store holds written as it writes them (temporary file,
// fsync, rename), with nothing encoded.
void BM_DurableWriteFloor(benchmark::State& state)
{
    store().reset(yearsOf(state));
    const std::string bytes = dumpJson(BVStore::loadRootDictionary());
    const auto path = store().scratch.root() / "docs" / "floor.json";
    for (auto _ : state) {
        if (!writeFileAtomically(path, bytes).ok) state.SkipWithError("write failed");
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DurableWriteFloor)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// A one-record write beside its floor, in the same loop so both meet the same machine: each round
// writes the stored bytes durably as the floor, then upserts one invoice as the form saves it
// (the screens' indexes made again after it, outside the timing). "x_floor" is the upsert's
// median over the floor's median (target: at most 2.5 at five and twenty years); the time shown
// is the upsert's.
void BM_UpsertInvoiceOverFloor(benchmark::State& state)
{
    const int years = yearsOf(state);
    store().reset(years);
    const std::string bytes = dumpJson(BVStore::loadRootDictionary());
    const auto path = store().scratch.root() / "docs" / "floor.json";
    Json invoice = BVStore::invoiceWithId(middleInvoiceId(years));
    makeIndexesAsTheScreens();
    BVStore::upsertInvoice(invoice); // the first write after a read encodes the whole document
    makeIndexesAsTheScreens();
    std::vector<double> floors, upserts;
    std::size_t round = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!writeFileAtomically(path, bytes).ok) state.SkipWithError("write failed");
        auto mid = std::chrono::steady_clock::now();
        invoice["note"] = "sửa " + std::to_string(round++);
        if (!BVStore::upsertInvoice(invoice)) state.SkipWithError("write failed");
        auto end = std::chrono::steady_clock::now();
        floors.push_back(std::chrono::duration<double>(mid - start).count());
        upserts.push_back(std::chrono::duration<double>(end - mid).count());
        state.SetIterationTime(upserts.back());
        state.PauseTiming();
        makeIndexesAsTheScreens();
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floor_ms"] = median(floors) * 1e3;
    state.counters["upsert_ms"] = median(upserts) * 1e3;
    if (median(floors) > 0) state.counters["x_floor"] = median(upserts) / median(floors);
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_UpsertInvoiceOverFloor)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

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

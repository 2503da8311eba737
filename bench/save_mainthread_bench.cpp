// The main thread from a tap on "Lưu hoá đơn" until the window is quiet again, as a person waits,
// on generated documents of one, five and twenty years (the argument): the first save after a
// launch (the file parsed on a worker as the app does), with two new loading houses kept and two
// tare entries, the history and revenue lists told of the change reloading their month (their
// indexes included). Also the first sign-in of an account on that document (its business
// settings seeded into the document, the check whether the store holds records).
//
// "longest_ms" is the longest single main-thread task (target: at most 16 ms); "save_ms" the task
// of the tap itself (the save begun without waiting for the disk); "durable_ms" from the tap until
// the save's answer that the data file holds it; "floor_ms" the same bytes written durably
// (temporary file, fsync, rename) beside it, and "x_floor" durable_ms over floor_ms (target: at
// most 2.5). "writes" counts the store's change notices of one save.
#include "BVHistoryIndex.h"
#include "BVRevenueIndex.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "GeneratedYears.h"
#include "NotificationCenter.h"
#include "ScratchInstallation.h"
#include "TimedRunLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

const ScratchInstallation& scratch()
{
    static const ScratchInstallation instance("save-mainthread");
    return instance;
}

int yearsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// The history and the revenue list, told of every change: each reloads its month once the data
// (and the indexes) are at hand, as the screens do.
class Screens {
  public:
    Screens()
    {
        for (const char* name : {BVStoreDidChangeNotification, BVStoreDidReloadNotification})
            NotificationCenter::shared().addObserver(this, name, [this](const std::string&) { reload(); });
    }
    ~Screens() { NotificationCenter::shared().removeObserver(this); }

    void reload()
    {
        if (waiting_) return;
        if (!BVStore::dataFileReadyOr([this] {
                waiting_ = false;
                reload();
            })) {
            waiting_ = true;
            return;
        }
        const double start = benchmarkMonth(), end = addMonths(start, 1);
        shown_ = BVHistoryIndex::ofStore()->invoicesBetween(start, end).size() +
                 BVRevenueIndex::ofStore()->dates().receiptsBetween(start, end).size();
        ++reloads;
    }
    bool quiet() const { return !waiting_; }
    std::size_t reloads = 0;

  private:
    bool waiting_ = false;
    std::size_t shown_ = 0;
};

// A launch on the document of that many years: the file new, parsed on a worker, the screens'
// month shown, and what the store prepares after the parse done, as seconds after a launch.
void launch(int years, Screens& screens, TimedRunLoop& loop)
{
    scratch();
    BVStore::setActiveSettingsUsername(std::nullopt);
    writeFileAtomically(BVStore::syncFilePath(), generatedDocumentBytes(years));
    BVStore::readDataFileInBackground();
    screens.reload();
    loop.runUntil([&] { return screens.quiet(); }, 120);
    bvstore::awaitPreparedCaches();
    bvstore::awaitPreparedEncodingsForTesting();
    bvstore::awaitReleasesForTesting();
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double floorMs()
{
    const std::string bytes = readFile(BVStore::syncFilePath()).value_or("");
    const auto start = std::chrono::steady_clock::now();
    writeFileAtomically(scratch().root() / "floor.json", bytes);
    return msSince(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A new invoice of two loading houses, both new to the saved houses, each with a tare entry.
struct Save {
    Json invoice;
    Json houses = Json::array();
    Json tares = Json::array();
};

Save newSave(std::size_t round)
{
    Save save;
    const std::string tag = std::to_string(round);
    Json rows = Json::array();
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Nhà mới " + tag + "-" + std::to_string(i);
        rows.push_back(Json{
            {"name", name}, {"weightCode", "12t350"}, {"priceT", 900}, {"priceUnit", 0}, {"bagType", 0}});
        save.houses.push_back(Json{{"name", name}, {"priceT", 900}, {"priceUnit", 0}});
        save.tares.push_back(Json{{"biId", "bi-" + tag + "-" + std::to_string(i)},
                                  {"houseName", name},
                                  {"ts", benchmarkMonth() + 86400},
                                  {"invoiceNumber", "HD-" + tag}});
    }
    save.invoice =
        Json{{"id", "bench-save-" + tag}, {"ts", benchmarkMonth() + 86400}, {"sections", {{"muncua", rows}}}};
    BVStore::recomputeInvoice(save.invoice);
    return save;
}

void BM_SaveInvoiceFromTap(benchmark::State& state)
{
    auto loop = std::make_shared<TimedRunLoop>();
    RunLoop::install(loop);
    Screens screens;
    std::vector<double> saves, durables, floors, longest;
    std::size_t round = 0, writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        launch(yearsOf(state), screens, *loop);
        const Save save = newSave(round++);
        loop->resetLongest();
        const std::size_t before = screens.reloads;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::optional<bool> saved;
        double durableMs = 0;
        loop->timed([&] {
            BVStore::upsertInvoiceWithThen(save.invoice, save.houses, save.tares, [&](bool ok) {
                saved = ok;
                durableMs = msSince(start);
            });
            // The saved alert shows the stored total.
            benchmark::DoNotOptimize(BVStore::invoiceWithId(save.invoice["id"].get<std::string>()));
        });
        const double saveMs = msSince(start);
        if (!loop->runUntil([&] { return saved && screens.quiet() && screens.reloads > before; }, 120))
            return state.SkipWithError("the save or the screens did not end");
        if (!*saved) return state.SkipWithError("not saved");
        state.PauseTiming();
        writes = screens.reloads - before;
        saves.push_back(saveMs);
        durables.push_back(durableMs);
        longest.push_back(loop->longestMs());
        floors.push_back(floorMs());
        bvstore::awaitPreparedCaches();
        bvstore::awaitReleasesForTesting();
        state.ResumeTiming();
    }
    state.counters["save_ms"] = median(saves);
    state.counters["durable_ms"] = median(durables);
    state.counters["longest_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["floor_ms"] = median(floors);
    state.counters["x_floor"] = median(durables) / std::max(median(floors), 1e-9);
    state.counters["writes"] = static_cast<double>(writes);
    RunLoop::install(nullptr);
}
BENCHMARK(BM_SaveInvoiceFromTap)->Arg(1)->Arg(5)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

// The first sign-in of an account after a launch: its business settings seeded into the document
// (one write), and whether the store holds any record.
void BM_SignInSettings(benchmark::State& state)
{
    auto loop = std::make_shared<TimedRunLoop>();
    RunLoop::install(loop);
    Screens screens;
    std::vector<double> longest, floors;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        launch(yearsOf(state), screens, *loop);
        loop->resetLongest();
        const std::string account = "tai-khoan-" + std::to_string(round++);
        state.ResumeTiming();
        loop->timed([&] {
            if (!BVStore::setActiveSettingsUsername(account)) state.SkipWithError("not written");
            benchmark::DoNotOptimize(!BVStore::invoicesView()->empty() || !BVStore::revenuesView()->empty());
        });
        if (!loop->runUntil([&] { return screens.quiet(); }, 120)) return state.SkipWithError("no reload");
        state.PauseTiming();
        longest.push_back(loop->longestMs());
        floors.push_back(floorMs());
        bvstore::awaitPreparedCaches();
        bvstore::awaitReleasesForTesting();
        state.ResumeTiming();
    }
    BVStore::setActiveSettingsUsername(std::nullopt);
    state.counters["longest_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["floor_ms"] = median(floors);
    RunLoop::install(nullptr);
}
BENCHMARK(BM_SignInSettings)->Arg(1)->Arg(5)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// The invoice history on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise) with one month of about 90 invoices:
// opening the month (load, filters, grouping, the list) and one search keystroke (a full reload
// from the store), with the parts they are made of.
#include "BVHistoryMonth.h"
#include "BVHistoryVC.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "DocumentOnDisk.h"
#include "NavigationController.h"
#include "SearchBar.h"
#include "TableView.h"
#include "TextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// October 2025 of the generated document with a fifth more invoices (about 90 a month at five years).
struct HistoryOnDisk : DocumentOnDisk {
    HistoryOnDisk() : DocumentOnDisk("history", [] {
        FiveYearDocumentOptions options = benchmarkOptions();
        options.invoices = options.invoices * 6 / 5;
        return options;
    }())
    {
        month = benchmarkMonth();
        for (const Json& inv : BVStore::loadInvoices())
            monthInvoices += dateInMonth(numberForKey(inv, "ts"), month);
    }

    double month = 0;
    int monthInvoices = 0;
};

HistoryOnDisk& disk()
{
    static HistoryOnDisk instance;
    return instance;
}

// The history screen in its navigation stack, shown on the benchmark month.
struct Screen {
    Screen()
    {
        history = new BVHistoryVC();
        nav = std::make_unique<NavigationController>(history);
        nav->resize(390, 844);
        nav->show();
        history->setMonthStart(disk().month);
        history->reload();
        QApplication::processEvents();
    }
    std::unique_ptr<NavigationController> nav;
    BVHistoryVC* history = nullptr;
};

void counters(benchmark::State& state)
{
    state.counters["invoices"] = disk().monthInvoices;
}

// Opening the month after the data file changed: the store parses the file again. Only the opening
// is timed, but every round rewrites the file: a fixed number of rounds, or the library would run
// thousands of them to fill its minimum timed time.
void BM_OpenMonthAfterFileChanged(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        bvstore::awaitReleasesForTesting(); // the parse the last one dropped, freed on a worker
        disk().reset();
        state.ResumeTiming();
        screen.history->reload();
        QApplication::processEvents();
    }
    bvstore::awaitReleasesForTesting();
    counters(state);
}
BENCHMARK(BM_OpenMonthAfterFileChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening the month again (tab switch, paging back): the file is unchanged.
void BM_OpenMonth(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        screen.history->reload();
        QApplication::processEvents(); // layout of the new rows, deletion of the old ones
    }
    counters(state);
}
BENCHMARK(BM_OpenMonth)->Unit(benchmark::kMillisecond);

// One character typed into the search bar: its edit callback reloads the whole screen.
void BM_SearchKeystroke(benchmark::State& state)
{
    Screen screen;
    auto* field = screen.nav->findChild<SearchBar*>("history.search")->field();
    for (auto _ : state) {
        state.PauseTiming();
        field->setText("");
        state.ResumeTiming();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n");
        QApplication::sendEvent(field, &key);
        QApplication::processEvents();
    }
    counters(state);
    state.counters["listed"] = static_cast<double>(screen.history->sections().size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// ---- Where the time goes ----

// The history reads the stored lists through the store's shared views, without copying them.
void BM_PartStoreViews(benchmark::State& state)
{
    disk(); // the document on file, also when this benchmark runs alone
    BVStore::invoicesView();
    for (auto _ : state) {
        benchmark::DoNotOptimize(BVStore::invoicesView());
        benchmark::DoNotOptimize(BVStore::revenuesView());
    }
}
BENCHMARK(BM_PartStoreViews)->Unit(benchmark::kMicrosecond);

// For comparison: a caller's own copy of every invoice, and of every receipt.
void BM_PartLoadInvoices(benchmark::State& state)
{
    disk(); // the document on file, also when this benchmark runs alone
    BVStore::loadInvoices();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::loadInvoices());
}
BENCHMARK(BM_PartLoadInvoices)->Unit(benchmark::kMillisecond);

void BM_PartLoadRevenues(benchmark::State& state)
{
    disk(); // the document on file, also when this benchmark runs alone
    for (auto _ : state)
        benchmark::DoNotOptimize(BVStore::loadRevenues());
}
BENCHMARK(BM_PartLoadRevenues)->Unit(benchmark::kMillisecond);

// The date index of every stored invoice and receipt, made once per version of the stored lists.
void BM_PartIndex(benchmark::State& state)
{
    disk(); // the document on file, also when this benchmark runs alone
    const auto invoices = BVStore::invoicesView();
    const auto revenues = BVStore::revenuesView();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVHistoryIndex(*invoices, *revenues));
    state.counters["records"] = static_cast<double>(invoices->size() + revenues->size());
}
BENCHMARK(BM_PartIndex)->Unit(benchmark::kMillisecond);

// Sort, filters, search, house debts, costs outside and grouping of the month, from the index.
void BM_PartBuildMonth(benchmark::State& state)
{
    disk(); // the document on file, also when this benchmark runs alone
    const auto index = BVHistoryIndex::ofStore();
    const std::string query = state.range(0) ? "n" : "";
    for (auto _ : state)
        benchmark::DoNotOptimize(buildHistoryMonth(*index, {disk().month, BVPaymentFilter::All, query}));
    counters(state);
}
BENCHMARK(BM_PartBuildMonth)->Arg(0)->Arg(1)->ArgName("query")->Unit(benchmark::kMillisecond);

// The list alone: the day headers and invoice rows in view (and a margin), built and laid out.
void BM_PartListReload(benchmark::State& state)
{
    Screen screen;
    auto* table = screen.nav->findChild<TableView*>("history.table");
    for (auto _ : state) {
        table->reloadData();
        QApplication::processEvents();
    }
    counters(state);
}
BENCHMARK(BM_PartListReload)->Unit(benchmark::kMillisecond);

} // namespace

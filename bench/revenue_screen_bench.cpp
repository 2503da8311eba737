// The revenue tab's screens on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise) (about 75 receipts a month):
// opening the tab on a month and one search keystroke, each with the layout of the rows in view,
// beside the month model's own time ("x_month_model": the screen's time over the model's); and
// the report PDF of one year and of all data with the receipt detail, with the process's peak
// memory. Targets: opening and keystroke within 50 ms (aim 16 ms); the year's PDF within 1.5 s,
// the all-data PDF within 5 s, peak memory under 500 MB.
#include "BVMonthReport.h"
#include "BVReportCard.h"
#include "BVReportScopes.h"
#include "BVRevenueMonth.h"
#include "BVRevenueVC.h"
#include "Dates.h"
#include "DocumentOnDisk.h"
#include "NavigationController.h"
#include "SearchBar.h"
#include "TextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

struct RevenueOnDisk : DocumentOnDisk {
    RevenueOnDisk() : DocumentOnDisk("revenue-screen") { month = benchmarkMonth(); }
    double month = 0;
};

RevenueOnDisk& disk()
{
    static RevenueOnDisk instance;
    return instance;
}

double g_monthModelSeconds = 0;
double g_keystrokeModelSeconds = 0;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double perIteration(const benchmark::State& state) const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
    }
};

// The revenue tab in its navigation stack, on the benchmark month.
struct Screen {
    Screen()
    {
        revenue = new BVRevenueVC();
        nav = std::make_unique<NavigationController>(revenue);
        nav->resize(390, 844);
        nav->show();
        QApplication::processEvents();
        // Page back from today to the benchmark month, as a person would.
        while (revenue->monthStart() > disk().month)
            revenue->prevMonth();
        QApplication::processEvents();
    }
    std::unique_ptr<NavigationController> nav;
    BVRevenueVC* revenue = nullptr;
};

void modelTime(benchmark::State& state, const std::string& query, double* seconds)
{
    disk();
    // The file parsed once beforehand, as the screen finds it.
    loadRevenueMonth({disk().month, std::nullopt, query, false});
    const Clock clock;
    std::size_t entries = 0;
    for (auto _ : state) {
        const BVRevenueMonth m = loadRevenueMonth({disk().month, std::nullopt, query, false});
        entries = m.entries.size();
        benchmark::DoNotOptimize(m);
    }
    *seconds = clock.perIteration(state);
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_MonthModel(benchmark::State& state)
{
    modelTime(state, "", &g_monthModelSeconds);
}
BENCHMARK(BM_MonthModel)->Unit(benchmark::kMillisecond);

void BM_KeystrokeModel(benchmark::State& state)
{
    modelTime(state, "n", &g_keystrokeModelSeconds);
}
BENCHMARK(BM_KeystrokeModel)->Unit(benchmark::kMillisecond);

// Opening the tab on the month (every appearance reloads): the list and the rows in view.
void BM_TabOpensOnMonth(benchmark::State& state)
{
    Screen screen;
    const Clock clock;
    for (auto _ : state) {
        screen.revenue->reload();
        QApplication::processEvents(); // layout of the new rows, deletion of the old ones
    }
    if (g_monthModelSeconds > 0)
        state.counters["x_month_model"] = clock.perIteration(state) / g_monthModelSeconds;
    std::size_t entries = 0;
    for (const DaySection& s : screen.revenue->sections())
        entries += s.items.size();
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_TabOpensOnMonth)->Unit(benchmark::kMillisecond);

// One character typed into the search bar: its edit callback reloads the list.
void BM_SearchKeystroke(benchmark::State& state)
{
    Screen screen;
    auto* field = screen.nav->findChild<SearchBar*>("revenue.search")->field();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText("");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n");
        QApplication::sendEvent(field, &key);
        QApplication::processEvents();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perKey = seconds / static_cast<double>(state.iterations());
    if (g_keystrokeModelSeconds > 0) state.counters["x_month_model"] = perKey / g_keystrokeModelSeconds;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// The report of a scope with every detail block.
Json fullReport(const BVReportScopeRequest& request)
{
    disk();
    const auto range = reportScopeRange(request);
    BVExportOptions options;
    options.monthly = true;
    options.yearly = true;
    options.receipts = true;
    return reportWithExportOptions(reportForScope(*range), range->start, range->end, range->isYearScope,
                                   options);
}

BVReportScopeRequest allDataScope()
{
    BVReportScopeRequest request;
    request.scope = BVReportScope::AllData;
    request.now = nowSeconds();
    request.latestRecord = latestRecordDate();
    return request;
}

// Where the PDF's time goes: the card's views built and laid out, without drawing.
void BM_ReportCardLayoutAllData(benchmark::State& state)
{
    const Json report = fullReport(allDataScope());
    int height = 0;
    for (auto _ : state)
        height = BVReportCard::cardViewForReport(report, BVReportCard::pdfWidth)->height();
    state.counters["card_pt"] = height;
}
BENCHMARK(BM_ReportCardLayoutAllData)->Unit(benchmark::kMillisecond)->Iterations(2);

// The report PDF of a scope with every detail block, from the report to the bytes.
void reportPdf(benchmark::State& state, const BVReportScopeRequest& request)
{
    const Json report = fullReport(request);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<std::string> pdf = BVReportCard::pdfDataForReport(report);
        if (!pdf) state.SkipWithError("no PDF");
        bytes = pdf ? pdf->size() : 0;
    }
    state.counters["receipts"] = static_cast<double>(report["revenueRows"].size());
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_ReportPdfYearWithReceipts(benchmark::State& state)
{
    BVReportScopeRequest request;
    request.scope = BVReportScope::AggregateYear;
    request.date = disk().month;
    reportPdf(state, request);
}
BENCHMARK(BM_ReportPdfYearWithReceipts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportPdfAllDataWithReceipts(benchmark::State& state)
{
    reportPdf(state, allDataScope());
}
BENCHMARK(BM_ReportPdfAllDataWithReceipts)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

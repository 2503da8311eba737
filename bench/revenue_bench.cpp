// The revenue reports on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise) (4,500 receipts and invoices, with
// every fourth invoice keeping "Ăn uống" out of its total and every third receipt leaving a cost
// line unticked, so the excluded costs have work to do): the month report, the all-data report
// and its breakdowns, the revenue list's month and one search keystroke, and the report workbook
// beside libxlsxwriter writing the same rows.
//
// BM_OnePass walks the store's lists once, as the least any all-data report must do: every
// benchmark after it reports "x_one_pass", its time over that walk's. The breakdowns report
// "x_all_data_report" (target: at most 2), the libxlsxwriter run "xlsxwriter_over_ours" (target:
// at least 1). Targets: month report, month opening and keystroke within 16 ms, all-data report
// within 100 ms.
#include "BVExcel.h"
#include "BVMonthReport.h"
#include "BVReportScopes.h"
#include "BVRevenueIndex.h"
#include "BVRevenueMonth.h"
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "GeneratedYears.h"
#include "ScratchInstallation.h"

#include <benchmark/benchmark.h>

#ifdef KAVOLI_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct RevenueDocument {
    RevenueDocument() : scratch("revenue")
    {
        Json document = makeFiveYearDocument(benchmarkOptions());
        int n = 0;
        for (Json& invoice : document["invoices"]) {
            if (n++ % 4 == 0) invoice["includeInTotal"]["anuong"] = false;
        }
        n = 0;
        for (Json& receipt : document["revenues"]) {
            if (n++ % 3 == 0 && !receipt["chiLines"].empty()) receipt["chiLines"][0]["included"] = false;
        }
        bytes = dumpJson(document);
        reset();
        month = benchmarkMonth();
        const auto all = reportScopeRange({BVReportScope::AllData, 0, 0, nowSeconds(), latestRecordDate()});
        allStart = all->start;
        allEnd = all->end;
    }
    void reset() const { writeFileAtomically(BVStore::syncFilePath(), bytes); }

    ScratchInstallation scratch;
    std::string bytes;
    double month = 0;
    double allStart = 0;
    double allEnd = 0;
};

RevenueDocument& doc()
{
    static RevenueDocument instance;
    return instance;
}

double g_onePassSeconds = 0;
double g_allDataReportSeconds = 0;
double g_oursToFileSeconds = 0;

// Times the loop itself, so the ratios compare like with like.
struct Clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double perIteration(const benchmark::State& state) const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
    }
};

void overOnePass(benchmark::State& state, double seconds)
{
    if (g_onePassSeconds > 0) state.counters["x_one_pass"] = seconds / g_onePassSeconds;
}

// One walk through the store's lists: every receipt's totals and unticked lines, every invoice's
// sections kept out of its total.
void BM_OnePass(benchmark::State& state)
{
    doc();
    const Clock clock;
    for (auto _ : state) {
        const auto invoices = BVStore::invoicesView();
        const auto revenues = BVStore::revenuesView();
        double revenue = 0, chi = 0, excluded = 0;
        for (const Json& r : *revenues) {
            if (numberForKey(r, "ts") < doc().allStart) continue;
            revenue += numberForKey(r, "revenue");
            chi += numberForKey(r, "chi");
            const Json* lines = valueForKey(r, "chiLines");
            if (lines == nullptr || !lines->is_array()) continue;
            for (const Json& line : *lines)
                if (!truthForKey(line, "included", false)) excluded += numberForKey(line, "amount");
        }
        Json lines = Json::array();
        for (const Json& inv : *invoices)
            BVStore::appendExcludedSectionLinesOfInvoice(inv, lines);
        benchmark::DoNotOptimize(revenue + chi + excluded + static_cast<double>(lines.size()));
    }
    g_onePassSeconds = clock.perIteration(state);
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMillisecond);

void BM_MonthReport(benchmark::State& state)
{
    doc();
    const Clock clock;
    std::size_t rows = 0;
    for (auto _ : state) {
        const Json report = BVMonthReport::reportForMonthContaining(doc().month);
        rows = report["revenueRows"].size();
        benchmark::DoNotOptimize(report);
    }
    overOnePass(state, clock.perIteration(state));
    state.counters["receipts"] = static_cast<double>(rows);
}
BENCHMARK(BM_MonthReport)->Unit(benchmark::kMillisecond);

// After the data file changed: the store parses it again and the index is made again.
void BM_MonthReportAfterFileChanged(benchmark::State& state)
{
    doc();
    for (auto _ : state) {
        state.PauseTiming();
        bvstore::awaitReleasesForTesting(); // the parse the last one dropped, freed on a worker
        doc().reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVMonthReport::reportForMonthContaining(doc().month));
    }
    bvstore::awaitReleasesForTesting();
}
BENCHMARK(BM_MonthReportAfterFileChanged)->Unit(benchmark::kMillisecond);

void BM_AllDataReport(benchmark::State& state)
{
    doc();
    const Clock clock;
    std::size_t rows = 0, excluded = 0;
    for (auto _ : state) {
        const Json report = BVMonthReport::reportFrom(doc().allStart, doc().allEnd, BVAggregateReportTitle,
                                                      "Tất cả dữ liệu", "f");
        rows = report["revenueRows"].size();
        excluded = report["excludedRows"].size();
        benchmark::DoNotOptimize(report);
    }
    g_allDataReportSeconds = clock.perIteration(state);
    overOnePass(state, g_allDataReportSeconds);
    state.counters["receipts"] = static_cast<double>(rows);
    state.counters["excluded"] = static_cast<double>(excluded);
}
BENCHMARK(BM_AllDataReport)->Unit(benchmark::kMillisecond);

void breakdowns(benchmark::State& state, bool monthly, bool yearly)
{
    doc();
    const Clock clock;
    std::size_t slices = 0;
    for (auto _ : state) {
        slices = 0;
        if (monthly) slices += BVMonthReport::monthlyBreakdownFrom(doc().allStart, doc().allEnd).size();
        if (yearly) slices += BVMonthReport::yearlyBreakdownFrom(doc().allStart, doc().allEnd).size();
    }
    const double seconds = clock.perIteration(state);
    overOnePass(state, seconds);
    if (g_allDataReportSeconds > 0) state.counters["x_all_data_report"] = seconds / g_allDataReportSeconds;
    state.counters["slices"] = static_cast<double>(slices);
}

void BM_AllDataBreakdowns(benchmark::State& state)
{
    breakdowns(state, true, true);
}
BENCHMARK(BM_AllDataBreakdowns)->Unit(benchmark::kMillisecond);

void BM_AllDataMonthlyBreakdown(benchmark::State& state)
{
    breakdowns(state, true, false);
}
BENCHMARK(BM_AllDataMonthlyBreakdown)->Unit(benchmark::kMillisecond);

void BM_AllDataYearlyBreakdown(benchmark::State& state)
{
    breakdowns(state, false, true);
}
BENCHMARK(BM_AllDataYearlyBreakdown)->Unit(benchmark::kMillisecond);

void revenueMonth(benchmark::State& state, const std::string& query)
{
    doc();
    const Clock clock;
    std::size_t entries = 0;
    for (auto _ : state) {
        const BVRevenueMonth m = loadRevenueMonth({doc().month, std::nullopt, query, false});
        entries = m.entries.size();
        benchmark::DoNotOptimize(m);
    }
    overOnePass(state, clock.perIteration(state));
    state.counters["entries"] = static_cast<double>(entries);
}

// Opening the month of the revenue list (tab switch, paging back): the file is unchanged.
void BM_RevenueMonthOpen(benchmark::State& state)
{
    revenueMonth(state, "");
}
BENCHMARK(BM_RevenueMonthOpen)->Unit(benchmark::kMillisecond);

void BM_RevenueMonthOpenAfterFileChanged(benchmark::State& state)
{
    doc();
    for (auto _ : state) {
        state.PauseTiming();
        bvstore::awaitReleasesForTesting();
        doc().reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(loadRevenueMonth({doc().month, std::nullopt, "", false}));
    }
    bvstore::awaitReleasesForTesting();
}
BENCHMARK(BM_RevenueMonthOpenAfterFileChanged)->Unit(benchmark::kMillisecond);

// One character typed into the search bar: the list reloads with the query.
void BM_RevenueSearchKeystroke(benchmark::State& state)
{
    revenueMonth(state, "n");
}
BENCHMARK(BM_RevenueSearchKeystroke)->Unit(benchmark::kMillisecond);

// ---- The report workbook of the all-data report with its receipt detail ----

const Json& allDataReport()
{
    static const Json report = BVMonthReport::reportFrom(doc().allStart, doc().allEnd, BVAggregateReportTitle,
                                                         "Tất cả dữ liệu", "f");
    return report;
}

std::string benchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// From the report to the file, as the export does.
void BM_ReportWorkbookToFile(benchmark::State& state)
{
    const Json& report = allDataReport();
    const std::string path = benchPath("kavoli-bench-report.xlsx");
    const Clock clock;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = BVExcel::xlsxDataForMonthReport(report);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        bytes = data.size();
    }
    g_oursToFileSeconds = clock.perIteration(state);
    state.counters["rows"] = static_cast<double>(BVExcel::monthReportSheet(report).rows.size());
    state.counters["bytes"] = static_cast<double>(bytes);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReportWorkbookToFile)->Unit(benchmark::kMillisecond);

#ifdef KAVOLI_HAVE_XLSXWRITER
// The same rows (texts, money texts and tonnages, made beforehand) written by libxlsxwriter.
void BM_XlsxwriterReportRowsToFile(benchmark::State& state)
{
    const XlsxSheet sheet = BVExcel::monthReportSheet(allDataReport());
    std::vector<std::vector<std::string>> texts;
    for (const XlsxRow& row : sheet.rows) {
        std::vector<std::string> cells;
        for (const XlsxCell& cell : row)
            cells.push_back(cell.kind == XlsxCell::Kind::Money ? BVExcelMoneyStr(cell.value) : cell.s);
        texts.push_back(std::move(cells));
    }
    const std::string path = benchPath("kavoli-bench-report-xlsxwriter.xlsx");
    const Clock clock;
    for (auto _ : state) {
        lxw_workbook* workbook = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(workbook, "BaoCao");
        lxw_format* formats[3];
        for (int st = 0; st < 3; ++st) {
            formats[st] = workbook_add_format(workbook);
            format_set_font_name(formats[st], "Times New Roman");
            format_set_font_size(formats[st], st == 2 ? 16 : 14);
            if (st > 0) format_set_bold(formats[st]);
        }
        for (std::size_t c = 0; c < sheet.widths.size(); ++c)
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), sheet.widths[c],
                                 nullptr);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const XlsxCell& cell = sheet.rows[r][c];
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                if (cell.kind == XlsxCell::Kind::Number) {
                    worksheet_write_number(ws, row, col, cell.value, formats[cell.st]);
                } else if (!texts[r][c].empty()) {
                    worksheet_write_string(ws, row, col, texts[r][c].c_str(), formats[cell.st]);
                }
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter could not write");
    }
    const double theirs = clock.perIteration(state);
    if (g_oursToFileSeconds > 0) state.counters["xlsxwriter_over_ours"] = theirs / g_oursToFileSeconds;
    std::remove(path.c_str());
}
BENCHMARK(BM_XlsxwriterReportRowsToFile)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// Invoice computation and the derived debt and excluded-cost lines.
//   recomputeInvoice of a 40-row invoice: target within 50 µs.
//   excludedSectionLinesOfInvoices over one month and over every invoice of five years, and
//   houseDebtLinesOfInvoice across a month, on the generated five-year document.

#include "BVStore.h"
#include "Dates.h"
#include "FiveYearDocument.h"
#include "Paths.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Settings live in a throwaway folder so the benchmark never touches the user's own.
void useScratchFolders(bool roundTotals)
{
    static const std::filesystem::path root = [] {
        char pattern[] = "/tmp/kavoli-calc-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::filesystem::path(made != nullptr ? made : "/tmp/kavoli-calc-bench");
    }();
    Paths::setForTesting(root / "documents", root / "config", root / "temp");
    UserDefaults::resetStandard();
    BVStore::registerSettingsDefaults();
    BVStore::setRoundTotal(roundTotals);
}

// 40 rows: 10 loading houses (Jumbo and small bags), 6 labour rows (by tonnes and by bags) and
// 24 rows spread over the other sections, two of them kept out of the total, with a sale.
Json fortyRowInvoice()
{
    Json sections = Json::object();
    for (const auto& key : BVStore::sectionKeys()) sections[key] = Json::array();
    for (int i = 0; i < 10; ++i) {
        const bool jumbo = i % 3 != 2;
        sections["muncua"].push_back({{"name", "Nhà " + std::to_string(i)},
                                      {"bagType", jumbo ? 0 : 1},
                                      {"weightCode", jumbo ? std::to_string(8000 + 137 * i) : ""},
                                      {"bags", jumbo ? 0 : 100 + i},
                                      {"jumboBags", jumbo ? 4 : 0},
                                      {"priceT", 250.0 + i},
                                      {"priceUnit", 0},
                                      {"payment", {{"status", "paid"}, {"method", "ck"}}}});
    }
    for (int i = 0; i < 6; ++i) {
        sections["congboc"].push_back({{"note", "Bốc"},
                                       {"basis", i % 2},
                                       {"qtyCode", i % 2 == 0 ? "10T684" : ""},
                                       {"qty", i % 2 == 0 ? 0.0 : 120.0},
                                       {"rateT", 150.0},
                                       {"priceUnit", 0},
                                       {"rateScale", 2}});
    }
    const char* simple[] = {"congcau", "congdaymay", "suachua", "anuong", "xangdau", "chipduong", "khac", "can", "laimay"};
    for (int i = 0; i < 24; ++i) {
        sections[simple[i % 9]].push_back({{"note", "Chi " + std::to_string(i)}, {"qty", 1 + i % 3},
                                           {"priceT", 35.5 + i}, {"priceUnit", i % 4}});
    }
    return {{"id", "BENCH"},
            {"ts", 1700000000.0},
            {"moneyUnit", 0},
            {"sections", sections},
            {"includeInTotal", {{"can", false}, {"anuong", true}}},
            {"saleEnabled", true},
            {"saleBasis", 0},
            {"salePriceT", 10.0},
            {"salePriceUnit", 2},
            {"saleQtyCode", ""},
            {"payment", {{"status", "paid"}, {"method", "ck"}}},
            {"note", ""}};
}

void BM_RecomputeInvoice40Rows(benchmark::State& state)
{
    useScratchFolders(state.range(0) != 0);
    Json invoice = fortyRowInvoice();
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
    const Json built = fortyRowInvoice();
    for (auto _ : state) {
        Json invoice = built;
        BVStore::recomputeInvoice(invoice);
        benchmark::DoNotOptimize(invoice);
    }
}
BENCHMARK(BM_RecomputeInvoice40RowsFromFreshCopy)->Unit(benchmark::kMicrosecond);

void BM_Copy40RowInvoice(benchmark::State& state)
{
    const Json built = fortyRowInvoice();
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
        Json list = makeFiveYearDocument()["invoices"];
        for (std::size_t i = 0; i < list.size(); i += 2) {
            list[i]["includeInTotal"]["anuong"] = false;
            list[i]["includeInTotal"]["khac"] = false;
        }
        return list;
    }();
    return invoices;
}

// The invoices of March 2024, as the history's month page holds them.
const Json& oneMonthOfInvoices()
{
    static const Json month = [] {
        const double start = makeLocalDate(2024, 3, 1);
        const double end = makeLocalDate(2024, 4, 1);
        Json list = Json::array();
        for (const Json& invoice : fiveYearInvoices()) {
            const double ts = invoice["ts"].get<double>();
            if (ts >= start && ts < end) list.push_back(invoice);
        }
        return list;
    }();
    return month;
}

void BM_ExcludedLinesOneMonth(benchmark::State& state)
{
    useScratchFolders(false);
    const Json& invoices = oneMonthOfInvoices();
    std::size_t lines = 0;
    for (auto _ : state) {
        const Json result = BVStore::excludedSectionLinesOfInvoices(invoices);
        lines = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["invoices"] = static_cast<double>(invoices.size());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ExcludedLinesOneMonth)->Unit(benchmark::kMicrosecond);

void BM_ExcludedLinesFiveYears(benchmark::State& state)
{
    useScratchFolders(false);
    const Json& invoices = fiveYearInvoices();
    std::size_t lines = 0;
    for (auto _ : state) {
        const Json result = BVStore::excludedSectionLinesOfInvoices(invoices);
        lines = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["invoices"] = static_cast<double>(invoices.size());
    state.counters["lines"] = static_cast<double>(lines);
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

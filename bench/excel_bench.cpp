// The workbook writer beside libxlsxwriter (when the bench build finds it): the same 5,000 rows of
// shared-string cells written to a file in the same run. The libxlsxwriter benchmark reports
// "xlsxwriter_over_ours", its time per workbook divided by ours (above 1: ours is faster).
// Also the invoice workbook of a 60-row computed invoice, from the record to the bytes.
#include "BVExcel.h"
#include "BVStore.h"
#include "BVXlsxPackage.h"

#include <benchmark/benchmark.h>

#ifdef KAVOLI_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 7;
const double kWidths[kColumns] = {24, 30, 16, 18, 20, 16, 20};

struct BenchRow {
    std::array<std::string, kColumns> texts;
    bool bold = false;
};

// Invoice-like rows: repeating section titles and statuses, house names from a few hundred,
// quantities and money texts with many distinct values; every tenth row a bold subtotal.
const std::vector<BenchRow>& benchRows()
{
    static const std::vector<BenchRow> rows = [] {
        const char* sections[] = {"Mùn cưa", "Công bốc", "Công cẩu", "Xăng dầu", "Chi phí đường (luật)"};
        std::vector<BenchRow> out;
        for (int i = 0; i < kRows; ++i) {
            BenchRow row;
            row.bold = i % 10 == 9;
            row.texts[0] = sections[i % 5];
            row.texts[1] = "Nhà " + std::to_string(i % 300) + " – Dầu";
            row.texts[2] = std::to_string(i % 40) + "," + std::to_string(i % 1000) + " tấn";
            row.texts[3] = std::to_string(100 + i % 900) + ".000₫";
            row.texts[4] = std::to_string(i % 50 + 1) + "." + std::to_string(100 + (i * 37) % 900) + ".000₫";
            row.texts[5] = i % 3 ? "Đã trả" : "Còn nợ";
            row.texts[6] = i % 3 == 1 ? "Tiền mặt" : (i % 3 ? "Chuyển khoản (CK)" : "");
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

XlsxSheet benchSheet()
{
    XlsxSheet sheet{"HoaDon", "ABCDEFG", std::vector<double>(kWidths, kWidths + kColumns), {}};
    sheet.rows.reserve(kRows);
    for (const BenchRow& r : benchRows()) {
        XlsxRow row;
        row.reserve(kColumns);
        for (const std::string& t : r.texts)
            row.push_back(XlsxCell::text(t, r.bold ? kXlsxStyleBold : kXlsxStylePlain));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

std::string benchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

double g_oursToFileSeconds = 0; // per workbook, from the last run of the benchmark below

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PackageWriter5000Rows(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = xlsxPackageData(benchSheet());
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PackageWriter5000Rows)->Unit(benchmark::kMillisecond);

// The same work as libxlsxwriter's: from the row texts to a file on disk.
void BM_PackageWriter5000RowsToFile(benchmark::State& state)
{
    const std::string path = benchPath("kavoli-bench-ours.xlsx");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string data = xlsxPackageData(benchSheet());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    g_oursToFileSeconds = secondsSince(start) / static_cast<double>(state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_PackageWriter5000RowsToFile)->Unit(benchmark::kMillisecond);

#ifdef KAVOLI_HAVE_XLSXWRITER
void BM_Xlsxwriter5000RowsToFile(benchmark::State& state)
{
    const std::string path = benchPath("kavoli-bench-xlsxwriter.xlsx");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lxw_workbook* workbook = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "HoaDon");
        lxw_format* plain = workbook_add_format(workbook);
        format_set_font_name(plain, "Times New Roman");
        format_set_font_size(plain, 14);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_font_name(bold, "Times New Roman");
        format_set_font_size(bold, 14);
        format_set_bold(bold);
        for (int c = 0; c < kColumns; ++c)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), kWidths[c],
                                 nullptr);
        const std::vector<BenchRow>& rows = benchRows();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const std::string& t = rows[static_cast<std::size_t>(r)].texts[static_cast<std::size_t>(c)];
                if (t.empty()) continue; // blank cells are not written by either writer
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), t.c_str(),
                                       rows[static_cast<std::size_t>(r)].bold ? bold : plain);
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter could not write");
    }
    const double theirs = secondsSince(start) / static_cast<double>(state.iterations());
    if (g_oursToFileSeconds > 0) state.counters["xlsxwriter_over_ours"] = theirs / g_oursToFileSeconds;
    std::remove(path.c_str());
}
BENCHMARK(BM_Xlsxwriter5000RowsToFile)->Unit(benchmark::kMillisecond);
#endif

// 60 computed cost rows: 20 loading houses (Jumbo and small bags, some owed), 10 labour rows by
// tonnes and by bags and 30 rows over the other sections, two sections kept out of the total, a
// sale by tonnes and a note. The computed keys are written here, so no settings are read.
Json sixtyRowInvoice()
{
    Json sections = Json::object();
    Json subtotals = Json::object();
    for (const std::string& key : BVStore::sectionKeys()) {
        sections[key] = Json::array();
        subtotals[key] = 0.0;
    }
    const auto add = [&](const std::string& key, Json row) {
        subtotals[key] = subtotals[key].get<double>() + row["amount"].get<double>();
        sections[key].push_back(std::move(row));
    };
    double tons = 0;
    for (int i = 0; i < 20; ++i) {
        const bool jumbo = i % 4 != 3;
        const double t = 8.0 + 0.137 * i;
        if (jumbo) tons += t;
        add("muncua",
            {{"name", i % 5 == 0 ? "" : "Xưởng Bình Dương " + std::to_string(i)},
             {"bagType", jumbo ? 0 : 1},
             {"tons", jumbo ? t : 0.0},
             {"bags", jumbo ? 0 : 100 + i},
             {"price", jumbo ? 950000.0 : 15000.0},
             {"amount", jumbo ? t * 950000.0 : (100 + i) * 15000.0},
             {"payment", {{"status", i % 3 == 0 ? "debt" : "paid"}, {"method", i % 2 ? "cash" : "ck"}}}});
    }
    for (int i = 0; i < 10; ++i)
        add("congboc", {{"note", i % 2 ? "Bốc bao" : ""},
                        {"basis", i % 2},
                        {"qty", i % 2 ? 120.0 : 8.5 + i},
                        {"rate", i % 2 ? 1500.0 : 55000.0},
                        {"amount", i % 2 ? 180000.0 : (8.5 + i) * 55000.0}});
    const char* simple[] = {"congcau",   "congdaymay", "suachua", "anuong", "xangdau",
                            "chipduong", "khac",       "can",     "laimay"};
    for (int i = 0; i < 30; ++i)
        add(simple[i % 9], {{"note", i % 4 ? "Chi " + std::to_string(i) : ""},
                            {"qty", 1 + i % 3},
                            {"price", 35500.0 + 1000 * i},
                            {"amount", (1 + i % 3) * (35500.0 + 1000 * i)}});
    double counted = 0, excluded = 0;
    for (const auto& [key, value] : subtotals.items())
        (key == "can" || key == "anuong" ? excluded : counted) += value.get<double>();
    const double revenue = tons * 1000000.0;
    return {{"id", "BENCH"},
            {"ts", 1710469800.0},
            {"sections", sections},
            {"subtotals", subtotals},
            {"includeInTotal", {{"can", false}, {"anuong", false}}},
            {"excludedTotal", excluded},
            {"total", counted},
            {"rounded", false},
            {"saleEnabled", true},
            {"saleBasis", 0},
            {"salePriceT", 1.0},
            {"salePriceUnit", 3},
            {"salePrice", 1000000.0},
            {"revenue", revenue},
            {"profit", revenue - counted},
            {"payment", {{"status", "paid"}, {"method", "ck"}}},
            {"note", "Giao hàng cho anh Sáu ở Bến Cát & Tân Uyên"}};
}

void BM_InvoiceWorkbook60Rows(benchmark::State& state)
{
    const Json invoice = sixtyRowInvoice();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = BVExcel::xlsxDataForInvoice(invoice);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InvoiceWorkbook60Rows)->Unit(benchmark::kMicrosecond);

} // namespace

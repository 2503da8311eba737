// Exporting an invoice card: the image (760 points at twice the resolution) and the one-page PDF
// of a 40-row invoice, each built from the record as the detail screen does.
#include "BVInvoiceCard.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <string>

namespace {

// 40 rows over the row shapes: Jumbo and small-bag loading houses, labour by tonnes and by bags,
// and simple rows.
Json fortyRowInvoice()
{
    Json muncua = Json::array(), congboc = Json::array(), anuong = Json::array(), xangdau = Json::array();
    for (int i = 0; i < 16; ++i) {
        const bool jumbo = i % 2 == 0;
        muncua.push_back({{"name", "Xưởng Bình Dương số " + std::to_string(i + 1)},
                          {"bagType", jumbo ? 0 : 1},
                          {"weightCode", jumbo ? std::to_string(9000 + i) : ""},
                          {"weightKg", jumbo ? 9000 + i : 0},
                          {"bags", jumbo ? 0 : 120},
                          {"jumboBags", jumbo ? 10 : 0},
                          {"price", jumbo ? 950000 : 12500},
                          {"amount", jumbo ? (9000 + i) * 950.0 : 1500000},
                          {"payment", {{"status", i % 3 == 0 ? "debt" : "paid"}, {"method", "cash"}}}});
    }
    for (int i = 0; i < 8; ++i)
        congboc.push_back({{"note", "Bốc lượt " + std::to_string(i + 1)},
                           {"basis", i % 2},
                           {"qtyCode", i % 2 ? "" : "10684"},
                           {"qty", i % 2 ? 150 : 10.684},
                           {"rate", 55000},
                           {"amount", 587620}});
    for (int i = 0; i < 8; ++i)
        anuong.push_back({{"note", "Cơm trưa"}, {"qty", 2}, {"price", 45000}, {"amount", 90000}});
    for (int i = 0; i < 8; ++i)
        xangdau.push_back({{"note", ""}, {"qty", 1}, {"price", 1500000}, {"amount", 1500000}});
    return Json{
        {"ts", 1710469800},
        {"sections", {{"muncua", muncua}, {"congboc", congboc}, {"anuong", anuong}, {"xangdau", xangdau}}},
        {"subtotals",
         {{"muncua", 80000000}, {"congboc", 4700960}, {"anuong", 720000}, {"xangdau", 12000000}}},
        {"includeInTotal", {{"anuong", false}}},
        {"excludedTotal", 720000},
        {"totalTons", 72.028},
        {"totalBags", 960},
        {"totalJumboBags", 80},
        {"jumboBagPerHouse", true},
        {"total", 96701000},
        {"rounded", true},
        {"saleEnabled", true},
        {"saleBasis", 0},
        {"salePriceT", 1.5},
        {"salePrice", 1500000},
        {"saleQtyTons", 72.028},
        {"revenue", 108042000},
        {"profit", 11341000},
        {"payment", {{"status", "paid"}, {"method", "ck"}}},
        {"note", "Giao cho anh Sáu ở Bến Cát"}};
}

// The views alone, built and laid out: what the detail screen pays to show the card.
void BM_CardLayout40Rows(benchmark::State& state)
{
    const Json invoice = fortyRowInvoice();
    for (auto _ : state) {
        QSize size;
        const std::unique_ptr<QWidget> host = BVInvoiceCard::renderedCardForInvoice(invoice, 760, &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_CardLayout40Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardImage40Rows(benchmark::State& state)
{
    const Json invoice = fortyRowInvoice();
    for (auto _ : state) {
        const QImage image = BVInvoiceCard::renderedImageForInvoice(invoice);
        if (image.isNull()) state.SkipWithError("no image");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CardImage40Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardPdf40Rows(benchmark::State& state)
{
    const Json invoice = fortyRowInvoice();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<std::string> pdf = BVInvoiceCard::pdfDataForInvoice(invoice);
        if (!pdf) state.SkipWithError("no PDF");
        bytes = pdf ? pdf->size() : 0;
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_CardPdf40Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

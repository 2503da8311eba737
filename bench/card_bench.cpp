// Exporting an invoice card: the image (760 points at twice the resolution) and the one-page PDF
// of a 40-row invoice, each built from the record as the detail screen does.
#include "BVInvoiceCard.h"
#include "FortyRowInvoice.h"
#include "ScratchInstallation.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace {

// The computed 40-row invoice, with the app's default settings rather than the user's own.
const Json& cardInvoice()
{
    static const ScratchInstallation scratch("card");
    static const Json invoice = fortyRowInvoice();
    return invoice;
}

// The views alone, built and laid out: what the detail screen pays to show the card.
void BM_CardLayout40Rows(benchmark::State& state)
{
    const Json& invoice = cardInvoice();
    for (auto _ : state) {
        QSize size;
        const std::unique_ptr<QWidget> host = BVInvoiceCard::renderedCardForInvoice(invoice, 760, &size);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_CardLayout40Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardImage40Rows(benchmark::State& state)
{
    const Json& invoice = cardInvoice();
    for (auto _ : state) {
        const QImage image = BVInvoiceCard::renderedImageForInvoice(invoice);
        if (image.isNull()) state.SkipWithError("no image");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CardImage40Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CardPdf40Rows(benchmark::State& state)
{
    const Json& invoice = cardInvoice();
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

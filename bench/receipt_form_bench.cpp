// The receipt form: one keystroke in the tonnage and in the price field of a receipt linked to a
// 40-row invoice (the hint, the summary and every label it rewrites; the logic alone, then with
// the layout and painting that follow), and the invoice picker opening on five years of invoices:
// sorted and the rows in view built, and apart from it the store's first read of the data file.
#include "BVInvoicePickerVC.h"
#include "BVPriceInputView.h"
#include "BVReceiptCosts.h"
#include "BVReceiptDraft.h"
#include "BVReceiptInvoiceChoices.h"
#include "BVRevenueFormVC.h"
#include "BVStore.h"
#include "DocumentOnDisk.h"
#include "FortyRowInvoice.h"
#include "ManualRunLoop.h"
#include "NavigationController.h"
#include "RunLoop.h"
#include "ScratchInstallation.h"
#include "TextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A digit, then its erasure: one keystroke each.
void keystroke(QWidget* field, bool erase)
{
    const int key = erase ? Qt::Key_Backspace : Qt::Key_3;
    const QString text = erase ? QString() : QStringLiteral("3");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

struct LinkedReceiptForm {
    LinkedReceiptForm()
    {
        RunLoop::install(std::make_shared<ManualRunLoop>());
        BVStore::registerSettingsDefaults();
        Json invoice = fortyRowInvoice();
        invoice["id"] = "INV40";
        BVStore::saveInvoices(Json::array({invoice}));
        nav = std::make_unique<NavigationController>(new ViewController());
        nav->resize(390, 844);
        nav->show();
        form = new BVRevenueFormVC(Json());
        form->setPresetInvoiceId("INV40");
        nav->push(form, false);
        QApplication::processEvents();
        tons = form->findChild<TextField*>("receipt.tons");
        price = form->findChild<BVPriceInputView*>("receipt.price")->field();
        keystroke(tons, false); // "3": a weighing code of 3 kg to start from
        tons->end(false);
        price->end(false);
    }
    ~LinkedReceiptForm()
    {
        nav.reset();
        RunLoop::install(nullptr);
    }

    ScratchInstallation scratch{"receipt-form"};
    std::unique_ptr<NavigationController> nav;
    BVRevenueFormVC* form = nullptr;
    TextField* tons = nullptr;
    TextField* price = nullptr;
};

void BM_ReceiptSummaryLogic40RowInvoice(benchmark::State& state)
{
    ScratchInstallation scratch{"receipt-logic"};
    BVReceiptDraft draft;
    receiptLinkInvoice(draft, fortyRowInvoice(), false);
    draft.salePriceT = 850;
    bool longer = false;
    for (auto _ : state) {
        draft.tonsText = longer ? "113153" : "11315";
        benchmark::DoNotOptimize(receiptTonsHint(draft.tonsText));
        benchmark::DoNotOptimize(receiptSummary(draft));
        longer = !longer;
    }
}
BENCHMARK(BM_ReceiptSummaryLogic40RowInvoice)->Unit(benchmark::kMicrosecond);

void BM_ReceiptKeystroke(benchmark::State& state, bool inPrice, bool paint)
{
    LinkedReceiptForm f;
    TextField* field = inPrice ? f.price : f.tons;
    bool erase = false;
    for (auto _ : state) {
        keystroke(field, erase);
        if (paint) QApplication::processEvents();
        erase = !erase;
    }
    state.counters["invoiceRows"] = 40;
}
BENCHMARK_CAPTURE(BM_ReceiptKeystroke, tons, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReceiptKeystroke, price, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReceiptKeystroke, tonsWithLayoutAndPaint, false, true)->Unit(benchmark::kMicrosecond);

void BM_InvoiceChoicesLoadFiveYears(benchmark::State& state)
{
    DocumentOnDisk disk("receipt-choices");
    for (auto _ : state) {
        benchmark::DoNotOptimize(BVReceiptInvoiceChoices::load().count());
        state.PauseTiming();
        disk.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InvoiceChoicesLoadFiveYears)->Unit(benchmark::kMillisecond);

void BM_InvoicePickerOpensOnFiveYears(benchmark::State& state)
{
    RunLoop::install(std::make_shared<ManualRunLoop>());
    DocumentOnDisk disk("receipt-picker");
    NavigationController nav(new ViewController());
    nav.resize(390, 844);
    nav.show();
    // The revenue list the form was pushed from has read the data file already; the first read
    // of a changed file is BM_InvoiceChoicesLoadFiveYears.
    BVStore::invoicesView();
    QApplication::processEvents();
    for (auto _ : state) {
        auto* picker = new BVInvoicePickerVC();
        nav.push(picker, false);
        QApplication::processEvents();
        state.PauseTiming();
        nav.pop(false);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["invoices"] = static_cast<double>(BVStore::invoicesView()->size());
    RunLoop::install(nullptr);
}
BENCHMARK(BM_InvoicePickerOpensOnFiveYears)->Unit(benchmark::kMillisecond);

} // namespace

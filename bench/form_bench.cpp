// One keystroke on the invoice form with 40 cost rows: the row's edit callback builds the draft
// from every row, has the store compute it and rewrites every computed label. Measured alone, and
// with the layout and painting that the event loop then does for the changed labels.
#include "BVFormVC.h"
#include "BVSimpleRowView.h"
#include "BVStore.h"
#include "FortyRowInvoice.h"
#include "ManualRunLoop.h"
#include "RunLoop.h"
#include "ScratchInstallation.h"
#include "TextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct FortyRowForm {
    FortyRowForm()
    {
        RunLoop::install(std::make_shared<ManualRunLoop>());
        form = std::make_unique<BVFormVC>();
        form->loadViewIfNeeded();
        form->resize(390, 844);
        form->show();
        form->loadInvoiceForEditing(fortyRowDraft());
        QApplication::processEvents();
        field = static_cast<BVSimpleRowView*>(form->rowsOfSection("anuong").front())->qtyField();
    }
    ~FortyRowForm()
    {
        form.reset();
        RunLoop::install(nullptr);
    }

    // A digit, then its erasure: the quantity goes 1 -> 13 -> 1, one keystroke each.
    void keystroke(bool erase) const
    {
        const int key = erase ? Qt::Key_Backspace : Qt::Key_3;
        const QString text = erase ? QString() : QStringLiteral("3");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
    }

    ScratchInstallation scratch{"form"};
    std::unique_ptr<BVFormVC> form;
    TextField* field = nullptr;
};

void BM_FormKeystroke40Rows(benchmark::State& state)
{
    FortyRowForm f;
    f.field->end(false);
    bool erase = false;
    for (auto _ : state) {
        f.keystroke(erase);
        erase = !erase;
    }
    state.counters["rows"] = 40;
}
BENCHMARK(BM_FormKeystroke40Rows)->Unit(benchmark::kMicrosecond);

void BM_FormKeystroke40RowsWithLayoutAndPaint(benchmark::State& state)
{
    FortyRowForm f;
    f.field->end(false);
    bool erase = false;
    for (auto _ : state) {
        f.keystroke(erase);
        QApplication::processEvents();
        erase = !erase;
    }
}
BENCHMARK(BM_FormKeystroke40RowsWithLayoutAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace

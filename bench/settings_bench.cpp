// The settings and the tare history on the generated document (five years unless KAVOLI_BENCH_YEARS says otherwise) (200 loading and 40
// selling houses, 2,000 tare entries) with its account's settings active: a refresh with both
// house cards open, opening the tare history, saving an entry against the store's own upsert,
// and one keystroke in a default price.
#include "BVBiHistoryVC.h"
#include "BVPriceInputView.h"
#include "BVSettingsVC.h"
#include "BVStore.h"
#include "DocumentOnDisk.h"
#include "NavigationController.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

DocumentOnDisk& disk()
{
    static DocumentOnDisk instance("settings");
    return instance;
}

// The settings in their tab's stack with the account active and both house cards open.
struct Screen {
    Screen()
    {
        disk().reset();
        BVStore::setActiveSettingsUsername(std::string("owner"));
        settings = new BVSettingsVC();
        nav = std::make_unique<NavigationController>(settings);
        nav->resize(390, 844);
        nav->show();
        settings->togglePickupHousesCard();
        settings->toggleSellHousesCard();
        QApplication::processEvents();
    }
    ~Screen() { BVStore::setActiveSettingsUsername(std::nullopt); }
    std::unique_ptr<NavigationController> nav;
    BVSettingsVC* settings = nullptr;
};

void BM_SettingsRefreshNothingChanged(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        screen.settings->refresh();
        QApplication::processEvents();
    }
    state.counters["houses"] = BVStore::loadSavedHouses().size() + BVStore::loadSavedSellHouses().size();
}
BENCHMARK(BM_SettingsRefreshNothingChanged)->Unit(benchmark::kMillisecond);

// One house's price changed by a write elsewhere (the write itself is not counted).
void BM_SettingsRefreshOneHouseChanged(benchmark::State& state)
{
    Screen screen;
    Json house = BVStore::loadSavedHouses()[100];
    double price = 10;
    for (auto _ : state) {
        state.PauseTiming();
        house["priceT"] = ++price;
        BVStore::upsertSavedHouse(house);
        state.ResumeTiming();
        screen.settings->refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SettingsRefreshOneHouseChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenTareHistory(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        screen.nav->push(new BVBiHistoryVC(), false);
        QApplication::processEvents();
        state.PauseTiming();
        screen.nav->pop(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = BVStore::loadBiHistory().size();
}
BENCHMARK(BM_OpenTareHistory)->Unit(benchmark::kMillisecond);

// Saving an edited entry from the tare history's editor (checks, write, the list reloaded).
void BM_SaveTareEntryFromTheScreen(benchmark::State& state)
{
    Screen screen;
    auto* history = new BVBiHistoryVC();
    screen.nav->push(history, false);
    QApplication::processEvents();
    const Json record = history->records()[0];
    int gross = 30000;
    for (auto _ : state) {
        history->saveBiEditor({"Nhà A", "01/10/2026", QString::number(++gross), "9000"}, record, 1790000000);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SaveTareEntryFromTheScreen)->Unit(benchmark::kMillisecond)->Iterations(20);

// What the save above is measured against: the store's own upsert of the same entry.
void BM_StoreUpsertTareEntry(benchmark::State& state)
{
    Screen screen;
    Json record = BVStore::loadBiHistory()[1999];
    int gross = 30000;
    for (auto _ : state) {
        record["grossCode"] = std::to_string(++gross);
        BVStore::upsertBiHistoryRecord(record);
    }
}
BENCHMARK(BM_StoreUpsertTareEntry)->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke in the default sale price: the hint, and the write armed for the pause.
void BM_SalePriceKeystroke(benchmark::State& state)
{
    Screen screen;
    TextField* field = screen.settings->salePriceInput()->field();
    field->setFocus();
    int i = 0;
    for (auto _ : state) {
        const bool erase = (++i % 2) == 0;
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_5, Qt::NoModifier,
                        erase ? QString() : QString("5"));
        QApplication::sendEvent(field, &press);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SalePriceKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

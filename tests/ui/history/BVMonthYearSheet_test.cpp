// The month and year sheet: its wheels and range, and the history moving to the chosen month.
#include "BVMonthYearSheetVC.h"
#include "HistoryScreenFixture.h"
#include "PickerView.h"
#include "Presenter.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

namespace fx = history_fixture;

// Turns a wheel by steps rows (positive: toward later rows), as the mouse wheel does.
void turn(PickerView* picker, int component, int steps)
{
    ui_test::wheel(picker->wheel(component), -steps);
}

class MonthSheetTest : public HistoryScreenTest {
  protected:
    BVMonthYearSheetVC* tapMonthTitle()
    {
        ui_test::tap(ui_test::named<QWidget>(history, "history.monthTitle"));
        const Presentation* top = Presenter::shared().top();
        if (!top || top->kind() != Presentation::Kind::Screen) return nullptr;
        return dynamic_cast<BVMonthYearSheetVC*>(top->screen());
    }
};

TEST_F(MonthSheetTest, WheelsOfferTwelveMonthsAndTheYearsFromTheEarliestInvoice)
{
    Json doc = fx::document();
    doc["invoices"].push_back(
        fx::invoice("old", makeLocalDate(2023, 4, 2), 1000, Json::array(), fx::paid("ck")));
    storeDocument(doc);
    open();
    BVMonthYearSheetVC* sheet = tapMonthTitle();
    ASSERT_NE(sheet, nullptr);
    PickerView* picker = sheet->picker();
    ASSERT_EQ(picker->numberOfComponents(), 2);
    ASSERT_EQ(picker->numberOfRows(0), 12);
    EXPECT_EQ(picker->titleFor(0, 0), "Tháng 1");
    EXPECT_EQ(picker->titleFor(0, 11), "Tháng 12");
    ASSERT_EQ(picker->numberOfRows(1), 5);
    EXPECT_EQ(picker->titleFor(1, 0), "2023");
    EXPECT_EQ(picker->titleFor(1, 4), "2027");
    // Opens on the shown month.
    EXPECT_EQ(picker->selectedRow(0), 9);
    EXPECT_EQ(picker->selectedRow(1), 3);
    EXPECT_TRUE(ui_test::buttonTitled(sheet, "Huỷ"));
    EXPECT_TRUE(ui_test::buttonTitled(sheet, "Chọn"));
}

TEST_F(MonthSheetTest, ChoosingMovesTheHistoryToDayOneOfThatMonth)
{
    storeDocument(fx::document());
    open();
    BVMonthYearSheetVC* sheet = tapMonthTitle();
    ASSERT_NE(sheet, nullptr);
    turn(sheet->picker(), 0, -1);                                                     // September
    ui_test::tap(sheet->picker()->wheel(1), sheet->picker()->rowRect(1, 1).center()); // 2027
    EXPECT_EQ(sheet->selectedMonth(), 9);
    EXPECT_EQ(sheet->selectedYear(), 2027);
    ASSERT_TRUE(ui_test::tapButton(sheet, "Chọn"));
    ui_test::settle();
    EXPECT_EQ(Presenter::shared().count(), 0);
    EXPECT_EQ(history->monthStart(), makeLocalDate(2027, 9, 1));
    EXPECT_EQ(labelText("history.monthTitle"), "Tháng 09/2027 ▾");
    EXPECT_TRUE(shown("history.empty"));
}

TEST_F(MonthSheetTest, ChoosingWithoutTurningKeepsTheShownMonth)
{
    storeDocument(fx::document());
    open();
    BVMonthYearSheetVC* sheet = tapMonthTitle();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(ui_test::tapButton(sheet, "Chọn"));
    EXPECT_EQ(history->monthStart(), makeLocalDate(2026, 10, 1));
    EXPECT_EQ(history->sections().size(), 3u);
}

TEST_F(MonthSheetTest, CancelAndTheDimmedAreaChangeNothing)
{
    storeDocument(fx::document());
    open();
    for (const bool viaDim : {false, true}) {
        SCOPED_TRACE(viaDim ? "dimmed area" : "Huỷ");
        BVMonthYearSheetVC* sheet = tapMonthTitle();
        ASSERT_NE(sheet, nullptr);
        turn(sheet->picker(), 0, 2);
        turn(sheet->picker(), 1, 1);
        if (viaDim)
            ui_test::tap(sheet->dimmedArea());
        else
            ASSERT_TRUE(ui_test::tapButton(sheet, "Huỷ"));
        ui_test::settle();
        EXPECT_EQ(Presenter::shared().count(), 0);
        EXPECT_EQ(history->monthStart(), makeLocalDate(2026, 10, 1));
        EXPECT_EQ(labelText("history.monthTitle"), "Tháng 10/2026 ▾");
    }
}

TEST_F(MonthSheetTest, PagedAheadTheWheelReachesTheShownYear)
{
    storeDocument(fx::document());
    open();
    history->setMonthStart(makeLocalDate(2029, 3, 1));
    history->reload();
    BVMonthYearSheetVC* sheet = tapMonthTitle();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startYear(), 2026);
    EXPECT_EQ(sheet->endYear(), 2029);
    EXPECT_EQ(sheet->picker()->titleFor(1, sheet->picker()->selectedRow(1)), "2029");
    EXPECT_EQ(sheet->picker()->selectedRow(0), 2);
}

TEST_F(MonthSheetTest, SheetAloneHandsBackItsChoiceOnlyOnChoose)
{
    BVMonthYearSheetVC sheet;
    sheet.setInitialMonth(12);
    sheet.setInitialYear(2025);
    sheet.setStartYear(2024);
    sheet.setEndYear(2026);
    std::vector<std::pair<int, int>> chosen;
    sheet.setOnDone([&](int month, int year) { chosen.emplace_back(month, year); });
    sheet.resize(390, 844);
    sheet.loadViewIfNeeded();
    sheet.show();
    turn(sheet.picker(), 0, 5);  // stops at the last month
    turn(sheet.picker(), 1, -9); // and at the first year
    EXPECT_TRUE(chosen.empty());
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(&sheet, "monthSheet.done")));
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{12, 2024}}));
}

} // namespace

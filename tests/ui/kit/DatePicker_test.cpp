#include "DatePicker.h"

#include "Dates.h"
#include "PickerWheel.h"
#include "UiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

void drag(QWidget* w, int fromY, int toY)
{
    const int x = w->width() / 2;
    ui_test::drag(w, QPoint(x, fromY), QPoint(x, toY), 1);
}

void scroll(QWidget* w, int notches)
{
    ui_test::wheel(w, notches);
}

// A click on the wheel's chosen row gives it the keys (and chooses nothing new), then the key.
void press(PickerWheel* w, Qt::Key key)
{
    ui_test::tap(w, w->itemRect(w->selectedIndex()).center());
    ui_test::pressKey(w, key);
}

struct Picker : ::testing::Test {
    Picker()
    {
        picker.resize(360, 216);
        picker.show();
        picker.onChange = [this] { ++changes; };
        ui_test::settle();
    }
    DatePicker picker{DatePicker::Mode::DateAndTime};
    int changes = 0;
};

TEST_F(Picker, SetDateRoundTripsSilently)
{
    const double dates[] = {makeLocalDate(2024, 2, 29, 23, 59, 41), makeLocalDate(1970, 1, 1, 7, 0, 0),
                            makeLocalDate(2100, 12, 31, 0, 1, 0)};
    for (const double d : dates) {
        picker.setDate(d);
        EXPECT_DOUBLE_EQ(picker.date(), d);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(Picker, DateModeKeepsTheTimeOfDayAndHidesItsWheels)
{
    picker.setMode(DatePicker::Mode::Date);
    EXPECT_FALSE(picker.hourWheel()->isVisibleTo(&picker));
    EXPECT_FALSE(picker.minuteWheel()->isVisibleTo(&picker));
    picker.setDate(makeLocalDate(2024, 5, 10, 9, 30, 12));
    PickerWheel* day = picker.dayWheel();
    ui_test::tap(day, day->itemRect(day->selectedIndex() + 1).center());
    EXPECT_DOUBLE_EQ(picker.date(), makeLocalDate(2024, 5, 11, 9, 30, 12));
    EXPECT_EQ(changes, 1);
}

TEST_F(Picker, EachWheelTurnsByTapDragScrollAndArrowKey)
{
    struct Case {
        const char* name;
        PickerWheel* wheel;
        void (*turn)(PickerWheel*);
        double expected;
    };
    const Case cases[] = {
        {"tap the item below", picker.minuteWheel(),
         [](PickerWheel* w) { ui_test::tap(w, w->itemRect(w->selectedIndex() + 1).center()); },
         makeLocalDate(2024, 6, 15, 10, 21)},
        {"tap two above", picker.hourWheel(),
         [](PickerWheel* w) { ui_test::tap(w, w->itemRect(w->selectedIndex() - 2).center()); },
         makeLocalDate(2024, 6, 15, 8, 20)},
        {"drag up two rows", picker.yearWheel(),
         [](PickerWheel* w) { drag(w, w->height() / 2, w->height() / 2 - 2 * PickerWheel::RowHeight); },
         makeLocalDate(2026, 6, 15, 10, 20)},
        {"drag down one row", picker.monthWheel(),
         [](PickerWheel* w) { drag(w, w->height() / 2, w->height() / 2 + PickerWheel::RowHeight + 5); },
         makeLocalDate(2024, 5, 15, 10, 20)},
        {"scroll back one notch", picker.dayWheel(), [](PickerWheel* w) { scroll(w, 1); },
         makeLocalDate(2024, 6, 14, 10, 20)},
        {"arrow down", picker.dayWheel(), [](PickerWheel* w) { press(w, Qt::Key_Down); },
         makeLocalDate(2024, 6, 16, 10, 20)},
        {"arrow up", picker.monthWheel(), [](PickerWheel* w) { press(w, Qt::Key_Up); },
         makeLocalDate(2024, 5, 15, 10, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker.setDate(makeLocalDate(2024, 6, 15, 10, 20));
        changes = 0;
        c.turn(c.wheel);
        EXPECT_DOUBLE_EQ(picker.date(), c.expected);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(Picker, TapsThatChooseNothingNewAreSilent)
{
    picker.setDate(makeLocalDate(2024, 6, 15, 10, 20));
    PickerWheel* day = picker.dayWheel();
    ui_test::tap(day, day->itemRect(day->selectedIndex()).center()); // the chosen item
    drag(day, 100, 103);                                           // a wobble, not a drag
    picker.setDate(makeLocalDate(2100, 12, 31, 10, 20));
    drag(picker.yearWheel(), 100, 20); // past the last year: stays
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(picker.yearWheel()->itemText(picker.yearWheel()->selectedIndex()), "2100");
}

TEST_F(Picker, TurningToAShorterMonthClampsTheDay)
{
    picker.setDate(makeLocalDate(2023, 3, 31, 8, 0));
    PickerWheel* month = picker.monthWheel();
    ui_test::tap(month, month->itemRect(month->selectedIndex() - 1).center()); // February 2023
    EXPECT_EQ(picker.dayWheel()->count(), 28);
    EXPECT_DOUBLE_EQ(picker.date(), makeLocalDate(2023, 2, 28, 8, 0));
    PickerWheel* year = picker.yearWheel();
    ui_test::tap(year, year->itemRect(year->selectedIndex() + 1).center()); // 2024 is a leap year
    EXPECT_EQ(picker.dayWheel()->count(), 29);
    EXPECT_EQ(changes, 2);
}

TEST_F(Picker, MonthsAreNamedTheVietnameseWay)
{
    EXPECT_EQ(picker.monthWheel()->count(), 12);
    EXPECT_EQ(picker.monthWheel()->itemText(0), "tháng 1");
    EXPECT_EQ(picker.monthWheel()->itemText(11), "tháng 12");
    EXPECT_EQ(picker.hourWheel()->itemText(7), "07");
    EXPECT_EQ(picker.minuteWheel()->itemText(59), "59");
}

} // namespace

// The wheel picker: code selects silently, the user's wheel turns, taps and drags fire onSelect.
#include "PickerView.h"
#include "UiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

void wheelBy(QWidget* wheel, int notches)
{
    ui_test::wheel(wheel, notches);
}

void drag(QWidget* wheel, int fromY, int toY)
{
    const int x = wheel->width() / 2;
    ui_test::drag(wheel, QPoint(x, fromY), QPoint(x, toY), 1);
}

// A click on the chosen row (the band) gives the wheel the keys and chooses nothing new, then the key.
void press(PickerView& picker, int component, Qt::Key key)
{
    QWidget* wheel = picker.wheel(component);
    ui_test::tap(wheel, picker.rowRect(component, picker.selectedRow(component)).center());
    ui_test::pressKey(wheel, key);
}

struct PickerFixture : ::testing::Test {
    PickerFixture()
    {
        picker.setComponents({{"a", "b", "c", "d", "e"}, {"x", "y"}});
        picker.resize(300, 216);
        picker.show();
        ui_test::settle();
        picker.onSelect = [this](int component, int row) { events.emplace_back(component, row); };
    }
    PickerView picker;
    std::vector<std::pair<int, int>> events;
};

TEST_F(PickerFixture, CodeSelectsSilentlyAndClamps)
{
    EXPECT_EQ(picker.numberOfComponents(), 2);
    EXPECT_EQ(picker.numberOfRows(0), 5);
    EXPECT_EQ(picker.titleFor(1, 1), "y");
    EXPECT_EQ(picker.selectedRow(0), 0);
    picker.selectRow(3, 0);
    picker.selectRow(9, 1);
    EXPECT_EQ(picker.selectedRow(0), 3);
    EXPECT_EQ(picker.selectedRow(1), 1);
    picker.selectRow(-4, 0);
    EXPECT_EQ(picker.selectedRow(0), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(picker.selectedRow(5), -1);
}

TEST_F(PickerFixture, UserTurnsTapsAndDragsFireTheirChoice)
{
    struct Step {
        const char* name;
        std::function<void()> act;
        int row; // of component 0 afterwards
        bool fires;
    };
    QWidget* wheel = picker.wheel(0);
    const Step steps[] = {
        {"wheel down two rows", [&] { wheelBy(wheel, -2); }, 2, true},
        {"wheel past the end stops on the last row", [&] { wheelBy(wheel, -7); }, 4, true},
        {"wheel further at the end changes nothing", [&] { wheelBy(wheel, -1); }, 4, false},
        {"tap the row above the band", [&] { ui_test::tap(wheel, picker.rowRect(0, 3).center()); }, 3, true},
        {"tap the band itself", [&] { ui_test::tap(wheel, picker.rowRect(0, 3).center()); }, 3, false},
        {"drag down by two rows", [&] { drag(wheel, 50, 50 + 2 * PickerView::RowHeight); }, 1, true},
        {"drag up by one row", [&] { drag(wheel, 150, 150 - PickerView::RowHeight); }, 2, true},
        {"arrow down", [&] { press(picker, 0, Qt::Key_Down); }, 3, true},
        {"arrow up", [&] { press(picker, 0, Qt::Key_Up); }, 2, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        events.clear();
        s.act();
        EXPECT_EQ(picker.selectedRow(0), s.row);
        if (s.fires)
            EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, s.row}}));
        else
            EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(picker.selectedRow(1), 0); // the other wheel never moved
}

TEST_F(PickerFixture, NewComponentsStartAtRowZeroAndOldWheelsFallSilent)
{
    picker.selectRow(3, 0);
    QPointer<PickerWheel> old = picker.wheel(0);
    picker.setComponents({{"p", "q", "r"}});
    ASSERT_EQ(picker.numberOfComponents(), 1);
    EXPECT_EQ(picker.selectedRow(0), 0);
    EXPECT_EQ(picker.titleFor(0, 2), "r");
    ASSERT_FALSE(old.isNull()); // its deletion waits for the event loop
    // No pointer can reach the replaced wheel; a wheel event already on its way still must not count.
    QWheelEvent late(QPointF(5, 5), old->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(old, &late);
    EXPECT_TRUE(events.empty());
    ui_test::settle(); // the new wheel shows
    wheelBy(picker.wheel(0), -1);
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{0, 1}}));
    ui_test::settle();
    EXPECT_TRUE(old.isNull());
}

TEST_F(PickerFixture, TheLookReachesTheWheelsOfNowAndOfLater)
{
    PickerView::Look look = picker.look();
    look.text = QColor(200, 0, 0);
    look.font.setBold(true);
    picker.setLook(look);
    const auto wearsIt = [&] {
        for (int c = 0; c < picker.numberOfComponents(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(picker.wheel(c)->look().text.resolved(), QColor(200, 0, 0));
            EXPECT_TRUE(picker.wheel(c)->look().font.bold());
        }
    };
    wearsIt();
    picker.setComponents({{"p"}, {"q"}, {"r"}});
    wearsIt();
}

} // namespace

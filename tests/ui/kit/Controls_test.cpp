#include "PickerWheel.h"
#include "SearchBar.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TappableLabel.h"
#include "TextField.h"
#include "UiTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Shows a control in a window of its own, as the tests tap it where a person would.
void showAlone(QWidget* w)
{
    w->show();
    ui_test::settle();
}

TEST(SegmentedControl, CodeChangesAreSilentUserTapsAreNot)
{
    SegmentedControl seg({"Nghìn", "Chục", "Trăm", "Triệu"});
    seg.resize(172, 42);
    showAlone(&seg);
    int changes = 0;
    seg.onChange = [&] { ++changes; };
    EXPECT_EQ(seg.selectedIndex(), SegmentedControl::NoSegment);
    seg.setSelectedIndex(1);
    EXPECT_EQ(changes, 0);

    ui_test::tap(&seg, seg.segmentRect(3).center());
    EXPECT_EQ(seg.selectedIndex(), 3);
    EXPECT_EQ(changes, 1);
    ui_test::tap(&seg, seg.segmentRect(3).center()); // already chosen
    EXPECT_EQ(changes, 1);

    seg.setSelectedIndex(SegmentedControl::NoSegment);
    EXPECT_EQ(seg.selectedIndex(), -1);
    seg.setSelectedIndex(7); // out of range: none
    EXPECT_EQ(seg.selectedIndex(), -1);
}

TEST(SegmentedControl, DisabledIgnoresTaps)
{
    SegmentedControl seg({"CK", "Tiền mặt"});
    seg.resize(200, 36);
    seg.setSelectedIndex(0);
    seg.setEnabled(false);
    showAlone(&seg);
    ui_test::tapRefused(&seg, seg.segmentRect(1).center());
    EXPECT_EQ(seg.selectedIndex(), 0);
}

TEST(Switch, TapFlipsAndTellsSetOnDoesNot)
{
    Switch sw;
    showAlone(&sw);
    int changes = 0;
    sw.onChange = [&] { ++changes; };
    sw.setOn(true);
    EXPECT_EQ(changes, 0);
    ui_test::tap(&sw);
    EXPECT_FALSE(sw.isOn());
    EXPECT_EQ(changes, 1);
}

// A right click is no tap: only the primary button changes a control.
TEST(Controls, ARightClickChangesNothing)
{
    SegmentedControl seg({"Nghìn", "Chục", "Trăm"});
    seg.resize(240, 36);
    seg.setSelectedIndex(0);
    Switch sw;
    TappableLabel label("Kavoli — Mùn cưa");
    int labelTaps = 0;
    label.onTap = [&] { ++labelTaps; };
    PickerWheel wheel({"Nghìn", "Chục", "Trăm", "Triệu"});
    wheel.resize(200, 216);
    struct Case {
        const char* name;
        QWidget* control;
        std::function<bool()> changed;
    };
    const Case cases[] = {
        {"segmented control", &seg, [&] { return seg.selectedIndex() != 0; }},
        {"switch", &sw, [&] { return sw.isOn(); }},
        {"tappable label", &label, [&] { return labelTaps != 0; }},
        {"picker wheel", &wheel, [&] { return wheel.selectedIndex() != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showAlone(c.control);
        QWindow* window = c.control->windowHandle();
        // Where a left tap would change it: the middle of the control, or an item below the band.
        const QPoint at = c.control == &wheel ? wheel.itemRect(2).center() : c.control->rect().center();
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
            QTest::mouseClick(window, button, Qt::NoModifier, at);
        ui_test::settle();
        EXPECT_FALSE(c.changed());
        ui_test::tap(c.control, at);
        EXPECT_TRUE(c.changed()) << "a left tap there does";
        c.control->hide();
    }
}

TEST(TextField, EditCallbackFiresForTypingOnly)
{
    TextField field;
    field.resize(200, 36);
    showAlone(&field);
    field.setKeyboard(KeyboardKind::NumberPad);
    int edits = 0;
    field.onEditingChanged = [&] { ++edits; };
    field.setText("6545");
    EXPECT_EQ(edits, 0);
    ui_test::type(&field, "12");
    EXPECT_EQ(field.text(), "654512");
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(field.keyboard(), KeyboardKind::NumberPad);
}

TEST(SearchBar, TypingSearchKeyAndCancel)
{
    SearchBar bar("Tìm theo tên nhà, số phiếu, ngày (vd: 21/10)");
    bar.resize(390, 44);
    showAlone(&bar);
    QStringList texts;
    int searches = 0, cancels = 0;
    bar.onTextChanged = [&](const QString& t) { texts << t; };
    bar.onSearch = [&] { ++searches; };
    bar.onCancel = [&] {
        ++cancels;
        bar.setText("");
    };
    ui_test::type(bar.field(), "Tư");
    EXPECT_EQ(texts, (QStringList{"T", "Tư"}));
    ui_test::pressKey(bar.field(), Qt::Key_Return);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(bar.cancelButton()->text(), "Huỷ");
    ui_test::tap(bar.cancelButton());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(bar.text(), "");
    EXPECT_EQ(texts.size(), 2); // clearing in code is no user edit
}

} // namespace

#include "BVDateSheetVC.h"

#include "Dates.h"
#include "PickerWheel.h"
#include "Presenter.h"
#include "RowTestHelpers.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>

namespace {

class DateSheet : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        host_ = std::make_unique<ViewController>();
        row_test::layOut(host_.get(), 844);
    }

    // Presents the sheet as the form does and sets the date shown once it is up.
    BVDateSheetVC* present(BVDateSheetVC* sheet, double shown)
    {
        Presenter::shared().presentOverScreen(host_.get(), sheet);
        sheet->picker()->setDate(shown);
        ui_test::settle();
        return sheet;
    }

    bool sheetIsUp(BVDateSheetVC* sheet) const
    {
        const Presentation* top = Presenter::shared().top();
        return top && top->screen() == sheet;
    }

    std::unique_ptr<ViewController> host_;
    const double tripTime_ = makeLocalDate(2024, 3, 31, 14, 5, 0);
};

TEST_F(DateSheet, DefaultsAreDateAndTimeTitledNgayGio)
{
    auto* sheet = new BVDateSheetVC();
    EXPECT_EQ(sheet->picker(), nullptr); // nothing to set a date on before it is presented
    EXPECT_EQ(sheet->sheetTitle(), "Ngày giờ");
    EXPECT_EQ(sheet->pickerMode(), DatePicker::Mode::DateAndTime);
    present(sheet, tripTime_);
    ASSERT_NE(sheet->picker(), nullptr);
    EXPECT_EQ(ui_test::named<QLabel>(sheet, "dateSheet.title")->text(), "Ngày giờ");
    EXPECT_TRUE(ui_test::buttonTitled(sheet, "Huỷ"));
    EXPECT_TRUE(ui_test::buttonTitled(sheet, "Xong"));
    EXPECT_TRUE(sheet->picker()->hourWheel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->picker()->minuteWheel()->isVisibleTo(sheet));
    // The Vietnamese order: day, month, year.
    DatePicker* picker = sheet->picker();
    EXPECT_EQ(picker->dayWheel()->itemText(picker->dayWheel()->selectedIndex()), "31");
    EXPECT_EQ(picker->monthWheel()->itemText(picker->monthWheel()->selectedIndex()), "tháng 3");
    EXPECT_EQ(picker->yearWheel()->itemText(picker->yearWheel()->selectedIndex()), "2024");
    EXPECT_EQ(picker->hourWheel()->itemText(picker->hourWheel()->selectedIndex()), "14");
    EXPECT_EQ(picker->minuteWheel()->itemText(picker->minuteWheel()->selectedIndex()), "05");
}

TEST_F(DateSheet, DateModeShowsDayMonthYearOnly)
{
    auto* sheet = new BVDateSheetVC();
    sheet->setPickerMode(DatePicker::Mode::Date);
    sheet->setSheetTitle("Chọn ngày");
    present(sheet, tripTime_);
    EXPECT_EQ(ui_test::named<QLabel>(sheet, "dateSheet.title")->text(), "Chọn ngày");
    EXPECT_TRUE(sheet->picker()->dayWheel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->picker()->monthWheel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->picker()->yearWheel()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->picker()->hourWheel()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->picker()->minuteWheel()->isVisibleTo(sheet));
}

TEST_F(DateSheet, XongHandsOverThePickedDateWhileTheSheetIsStillUp)
{
    auto* sheet = present(new BVDateSheetVC(), tripTime_);
    QPointer<BVDateSheetVC> alive(sheet);
    PickerWheel* hour = sheet->picker()->hourWheel();
    ui_test::tap(hour, hour->itemRect(hour->selectedIndex() + 1).center()); // the user turns to 15 h
    std::optional<double> picked;
    bool upDuringBlock = false;
    int cancels = 0;
    sheet->onDone = [&](double date) {
        picked = date;
        upDuringBlock = sheetIsUp(sheet);
    };
    sheet->cancelHandler = [&] { ++cancels; };
    ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
    ASSERT_TRUE(picked.has_value());
    EXPECT_DOUBLE_EQ(*picked, makeLocalDate(2024, 3, 31, 15, 5, 0));
    EXPECT_TRUE(upDuringBlock);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(Presenter::shared().count(), 0);
    ui_test::settle();
    EXPECT_TRUE(alive.isNull()); // a presenter makes a new sheet each time
}

TEST_F(DateSheet, EveryCancelPathRunsTheHandlerFirstAndCloses)
{
    enum class Path { Button, Dim };
    struct Case {
        Path path;
        bool withHandler;
    };
    const Case cases[] = {{Path::Button, true}, {Path::Button, false}, {Path::Dim, true}, {Path::Dim, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.path) * 2 + c.withHandler);
        auto* sheet = present(new BVDateSheetVC(), tripTime_);
        int cancels = 0, dones = 0;
        bool upDuringBlock = false;
        sheet->onDone = [&](double) { ++dones; };
        if (c.withHandler) {
            sheet->cancelHandler = [&] {
                ++cancels;
                upDuringBlock = sheetIsUp(sheet);
            };
        }
        if (c.path == Path::Button) ASSERT_TRUE(ui_test::tapButton(sheet, "Huỷ"));
        else ui_test::tap(sheet->dimArea());
        EXPECT_EQ(cancels, c.withHandler ? 1 : 0);
        EXPECT_EQ(upDuringBlock, c.withHandler);
        EXPECT_EQ(dones, 0);
        EXPECT_EQ(Presenter::shared().count(), 0);
        ui_test::settle();
    }
}

TEST_F(DateSheet, XongWithoutABlockOnlyCloses)
{
    auto* sheet = present(new BVDateSheetVC(), tripTime_);
    int cancels = 0;
    sheet->cancelHandler = [&] { ++cancels; };
    ASSERT_TRUE(ui_test::tapButton(sheet, "Xong"));
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(Presenter::shared().count(), 0);
}

TEST_F(DateSheet, ATapOnTheSheetItselfDoesNothing)
{
    auto* sheet = present(new BVDateSheetVC(), tripTime_);
    int cancels = 0, dones = 0;
    sheet->cancelHandler = [&] { ++cancels; };
    sheet->onDone = [&](double) { ++dones; };
    // The strip between the buttons and the wheels, away from every control.
    ui_test::tap(sheet->sheet(), QPoint(sheet->sheet()->width() / 2, 2));
    EXPECT_EQ(cancels + dones, 0);
    EXPECT_TRUE(sheetIsUp(sheet));
    // The dim covers the screen above the sheet, edge to edge.
    EXPECT_EQ(sheet->dimArea()->width(), sheet->width());
    EXPECT_EQ(sheet->dimArea()->geometry().bottom() + 1, sheet->sheet()->geometry().top());
}

} // namespace

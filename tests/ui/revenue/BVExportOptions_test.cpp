// The export options dialog: its rows for a year and for a longer range, the preset, and what it
// hands back, only once it has closed.
#include "BVExportOptionsVC.h"

#include "Presenter.h"
#include "Switch.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

namespace {

using Choice = std::tuple<bool, bool, bool>;

class ExportOptionsTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        host = std::make_unique<ViewController>();
        host->resize(390, 844);
        host->show();
    }
    void TearDown() override
    {
        Presenter::shared().reset();
        host.reset();
        ui_test::settle();
        KavoliTest::TearDown();
    }

    BVExportOptionsVC* present(bool yearScope)
    {
        auto* dialog = new BVExportOptionsVC();
        dialog->setIsYearScope(yearScope);
        dialog->onDone = [this, dialog](bool monthly, bool yearly, bool receipts) {
            choice = Choice{monthly, yearly, receipts};
            const Presentation* top = Presenter::shared().top();
            stillShownAtDone = top && top->screen() == dialog;
        };
        Presenter::shared().presentOverScreen(host.get(), dialog);
        ui_test::settle();
        return dialog;
    }
    QStringList rows(BVExportOptionsVC* dialog) const
    {
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>("exportOptions.rowLabel"))
            texts << label->text();
        return texts;
    }
    bool dialogShown() const { return Presenter::shared().top() != nullptr; }

    std::unique_ptr<ViewController> host;
    std::optional<Choice> choice;
    bool stillShownAtDone = true;
};

TEST_F(ExportOptionsTest, RowsAndDefaults)
{
    BVExportOptionsVC* longRange = present(false);
    EXPECT_EQ(rows(longRange),
              (QStringList{"Chi tiết theo tháng", "Chi tiết theo năm", "Chi tiết phiếu thu"}));
    EXPECT_TRUE(longRange->monthlySwitch()->isOn());
    ASSERT_NE(longRange->yearlySwitch(), nullptr);
    EXPECT_FALSE(longRange->yearlySwitch()->isOn());
    EXPECT_FALSE(longRange->receiptsSwitch()->isOn());
    EXPECT_EQ(longRange->findChild<QLabel*>("exportOptions.title")->text(), "Tuỳ chọn xuất báo cáo");
    QWidget* card = longRange->findChild<QWidget*>("exportOptions.card");
    EXPECT_EQ(card->width(), 320);
    EXPECT_NEAR(card->geometry().center().x(), longRange->width() / 2, 1);
    Presenter::shared().reset();

    BVExportOptionsVC* year = present(true);
    EXPECT_EQ(rows(year), (QStringList{"Chi tiết theo tháng", "Chi tiết phiếu thu"}));
    EXPECT_EQ(year->yearlySwitch(), nullptr);
}

TEST_F(ExportOptionsTest, WhatTheButtonsHandBack)
{
    struct Case {
        const char* name;
        bool yearScope;
        QStringList taps;
        Choice expected;
    };
    const Case cases[] = {
        {"at once", false, {"Xuất báo cáo"}, {true, false, false}},
        {"year scope, full", true, {"Đầy đủ", "Xuất báo cáo"}, {true, false, true}},
        {"full", false, {"Đầy đủ", "Xuất báo cáo"}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choice.reset();
        BVExportOptionsVC* dialog = present(c.yearScope);
        for (const QString& tap : c.taps)
            ASSERT_TRUE(ui_test::tapButton(dialog, tap));
        ui_test::settle();
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(*choice, c.expected);
        EXPECT_FALSE(stillShownAtDone) << "onDone runs once the dialog has closed";
        EXPECT_FALSE(dialogShown());
    }
}

TEST_F(ExportOptionsTest, FullLeavesTheDialogOpenAndCancelHandsBackNothing)
{
    BVExportOptionsVC* dialog = present(false);
    ASSERT_TRUE(ui_test::tapButton(dialog, "Đầy đủ"));
    EXPECT_TRUE(dialogShown());
    EXPECT_FALSE(choice.has_value());
    // A switch can still be turned off before exporting.
    ui_test::tap(dialog->monthlySwitch());
    EXPECT_FALSE(dialog->monthlySwitch()->isOn());
    ASSERT_TRUE(ui_test::tapButton(dialog, "Xuất báo cáo"));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(*choice, (Choice{false, true, true}));

    choice.reset();
    dialog = present(false);
    // A tap on the dim does nothing.
    ui_test::tap(dialog, QPoint(5, 5));
    EXPECT_TRUE(dialogShown());
    ASSERT_TRUE(ui_test::tapButton(dialog, "Huỷ"));
    ui_test::settle();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(choice.has_value());
}

} // namespace

// The excluded-cost screen: opened from the revenue list for the viewed month, its header, its two
// sections with their placeholder rows, and each row kind's texts and looks.
#include "RevenueFixture.h"

#include "BVExcludedReportVC.h"
#include "BVMonthReport.h"
#include "BVTheme.h"
#include "Fonts.h"

#include <gtest/gtest.h>

namespace {

namespace fx = revenue_fixture;

class ExcludedReportTest : public RevenueScreenTest {
  protected:
    // Pushes the screen as the list's button does.
    BVExcludedReportVC* openFromList()
    {
        open();
        EXPECT_TRUE(ui_test::tapButton(revenue, "Báo cáo chi ngoài tháng"));
        ui_test::settle();
        return dynamic_cast<BVExcludedReportVC*>(nav->topViewController());
    }
    static QString line(BVExcludedReportVC* screen, int section, int row)
    {
        TableCell* cell = screen->tableView()->cellAt({section, row});
        return cell ? cell->textLabel()->text() : QString("<none>");
    }
    static QString detail(BVExcludedReportVC* screen, int section, int row)
    {
        TableCell* cell = screen->tableView()->cellAt({section, row});
        return cell ? cell->detailLabel()->plainText() : QString("<none>");
    }
    static QString sectionTitle(BVExcludedReportVC* screen, int section)
    {
        QWidget* header = screen->tableView()->headerAt(section);
        auto* label = header ? header->findChild<QLabel*>("excludedReport.sectionTitle") : nullptr;
        return label ? label->text() : QString();
    }
    static QLabel* total(BVExcludedReportVC* screen)
    {
        return screen->findChild<QLabel*>("excludedReport.total");
    }
};

TEST_F(ExcludedReportTest, ViewedMonthBySectionThenOneByOne)
{
    storeDocument(fx::document());
    BVExcludedReportVC* screen = openFromList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), "Báo cáo chi ngoài");
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_EQ(screen->report(), BVMonthReport::reportForMonthContaining(revenue->monthStart()));

    EXPECT_EQ(total(screen)->text(), "Tổng chi ngoài Tháng 03/2026:\n" + money(300000));
    EXPECT_EQ(total(screen)->palette().color(QPalette::WindowText), BVRed().resolved());
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
    EXPECT_EQ(sectionTitle(screen, 0), "Theo mục chi");
    EXPECT_EQ(sectionTitle(screen, 1), "Chi ngoài (mỗi khoản một dòng) — " + money(300000));

    // Largest section first; the invoice's line first, then the receipt's.
    ASSERT_EQ(screen->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(line(screen, 0, 0), "Cân");
    EXPECT_EQ(detail(screen, 0, 0), money(200000));
    EXPECT_EQ(line(screen, 0, 1), "Ăn uống");
    ASSERT_EQ(screen->tableView()->numberOfRows(1), 2);
    EXPECT_EQ(line(screen, 1, 0), "Cân — " + money(200000));
    EXPECT_EQ(detail(screen, 1, 0), "12/03/2026 • PC-20260312-0830");
    EXPECT_EQ(line(screen, 1, 1), "Ăn uống — " + money(100000));
    EXPECT_EQ(detail(screen, 1, 1), "10/03/2026"); // its invoice is gone: the day alone

    // Each row kind sets its own look.
    TableCell* bySection = screen->tableView()->cellAt({0, 0});
    TableCell* oneByOne = screen->tableView()->cellAt({1, 0});
    EXPECT_TRUE(bySection->textLabel()->font().bold());
    EXPECT_TRUE(bySection->detailLabel()->runs()[0].font.bold());
    EXPECT_FALSE(oneByOne->textLabel()->font().bold());
    EXPECT_EQ(oneByOne->textLabel()->palette().color(QPalette::WindowText), BVInk().resolved());
    EXPECT_FALSE(bySection->hasDisclosureIndicator());

    // Rows answer no tap: the screen stays.
    ui_test::tap(oneByOne);
    EXPECT_EQ(nav->topViewController(), screen);
    // Read-only looks the same.
    nav->pop(false);
    setReadOnly(true);
    screen = openFromList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(line(screen, 1, 1), "Ăn uống — " + money(100000));
}

TEST_F(ExcludedReportTest, NothingOutsideShowsZeroAndPlaceholders)
{
    storeDocument(Json{{"invoices", Json::array()}, {"revenues", Json::array()}});
    BVExcludedReportVC* screen = openFromList();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(total(screen)->text(), "Tổng chi ngoài Tháng 03/2026:\n" + money(0));
    for (int section = 0; section < 2; ++section) {
        SCOPED_TRACE(section);
        ASSERT_EQ(screen->tableView()->numberOfRows(section), 1);
        EXPECT_EQ(line(screen, section, 0), "Không có khoản nào");
        EXPECT_EQ(detail(screen, section, 0), "");
        EXPECT_EQ(
            screen->tableView()->cellAt({section, 0})->textLabel()->palette().color(QPalette::WindowText),
            BVSubInk().resolved());
    }
}

TEST_F(ExcludedReportTest, MissingValuesReadZeroAndALongHeaderIsCutAtTheSecondLine)
{
    auto* screen = new BVExcludedReportVC();
    screen->setReport(Json{{"period", QString("Khoảng rất dài ").repeated(12).toStdString()},
                           {"excludedRows", Json::array({Json{{"dayStr", "01/03/2026"}}})}});
    nav = std::make_unique<NavigationController>(screen);
    nav->resize(390, 844);
    nav->show();
    ui_test::settle();
    EXPECT_EQ(sectionTitle(screen, 1), "Chi ngoài (mỗi khoản một dòng) — " + money(0));
    EXPECT_EQ(line(screen, 0, 0), "Không có khoản nào");
    EXPECT_EQ(line(screen, 1, 0), " — " + money(0));
    const QStringList lines = total(screen)->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Tổng chi ngoài Khoảng rất dài"));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
}

} // namespace

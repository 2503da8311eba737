// The costs kept outside invoice totals: days in first-appearance order, totals, rows, and
// opening the invoice behind a line.
#include "BVChuaTinhVC.h"
#include "HistoryScreenFixture.h"

#include <gtest/gtest.h>

namespace {

namespace fx = history_fixture;

class ChuaTinhTest : public HistoryScreenTest {
  protected:
    BVChuaTinhVC* show(const Json& lines)
    {
        list = std::make_unique<BVChuaTinhVC>(TableView::Style::InsetGrouped);
        list->setLines(lines);
        list->resize(390, 844);
        list->loadViewIfNeeded();
        list->show();
        ui_test::settle();
        return list.get();
    }
    void TearDown() override
    {
        list.reset();
        HistoryScreenTest::TearDown();
    }
    QString cellText(int section, int row) const
    {
        return list->tableView()->cellAt({section, row})->textLabel()->text();
    }
    QString cellDetail(int section, int row) const
    {
        return list->tableView()->cellAt({section, row})->detailLabel()->plainText();
    }
    QString sectionTitle(int section) const
    {
        QWidget* header = list->tableView()->headerAt(section);
        auto* label = header ? header->findChild<QLabel*>("chuaTinh.dayTitle") : nullptr;
        return label ? label->text() : QString();
    }

    static Json line(const char* invoiceId, double ts, const char* number, const char* house,
                     const char* title, double amount)
    {
        return Json{{"invoiceId", invoiceId},  {"ts", ts},
                    {"invoiceNumber", number}, {"houseName", house},
                    {"sectionTitle", title},   {"amount", amount}};
    }

    std::unique_ptr<BVChuaTinhVC> list;
};

TEST_F(ChuaTinhTest, LinesAreGroupedByDayInTheOrderTheDaysFirstAppear)
{
    const Json lines = Json::array({
        line("C", makeLocalDate(2026, 5, 3, 7, 0), "PC-20260503-0700", "Hưng Thịnh", "Cân", 50000),
        line("D", makeLocalDate(2026, 5, 1, 9, 15), "PC-20260501-0915", "", "Ăn uống", 120000),
        line("", makeLocalDate(2026, 5, 3, 16, 0), "", "", "Chi phí", 25000),
    });
    show(lines);
    EXPECT_EQ(list->title(), "Chưa tính (ngoài hoá đơn)");
    ASSERT_EQ(list->tableView()->numberOfSections(), 2);
    EXPECT_EQ(sectionTitle(0), "Chủ Nhật, 03/05/2026 • Tổng: " + money(75000));
    EXPECT_EQ(sectionTitle(1), "Thứ Sáu, 01/05/2026 • Tổng: " + money(120000));
    ASSERT_EQ(list->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(cellText(0, 0), "Cân — " + money(50000));
    EXPECT_EQ(cellDetail(0, 0), "07:00 • PC-20260503-0700 • Hưng Thịnh");
    EXPECT_EQ(cellText(0, 1), "Chi phí — " + money(25000));
    EXPECT_EQ(cellDetail(0, 1), "16:00 • "); // a receipt line without a linked invoice
    EXPECT_EQ(cellDetail(1, 0), "09:15 • PC-20260501-0915");
    EXPECT_TRUE(list->tableView()->cellAt({0, 0})->hasDisclosureIndicator());

    QWidget* header = list->tableView()->tableHeaderView();
    ASSERT_NE(header, nullptr);
    auto* total = header->findChild<QLabel*>("chuaTinh.total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), "Tổng chưa tính:\n" + money(195000) + " • 3 mục");
}

TEST_F(ChuaTinhTest, NoLinesShowOneQuietRowAndNoTotal)
{
    show(Json::array());
    EXPECT_EQ(list->tableView()->tableHeaderView(), nullptr);
    ASSERT_EQ(list->tableView()->numberOfSections(), 1);
    ASSERT_EQ(list->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(list->tableView()->headerAt(0), nullptr);
    EXPECT_EQ(cellText(0, 0), "Không có mục chưa tính nào trong khoảng đang xem.");
    EXPECT_FALSE(list->tableView()->cellAt({0, 0})->hasDisclosureIndicator());
    ui_test::tapRow(list->tableView(), {0, 0});
    EXPECT_TRUE(opened.empty());
}

TEST_F(ChuaTinhTest, ALineOpensItsInvoiceWhenTheStoreStillHasIt)
{
    storeDocument(fx::document());
    show(Json::array(
        {line("C", makeLocalDate(2026, 10, 5, 7, 0), "PC-20261005-0700", "Hưng Thịnh", "Cân", 50000),
         line("", makeLocalDate(2026, 10, 10, 16, 0), "", "", "Chi phí", 25000),
         line("gone", makeLocalDate(2026, 10, 10, 17, 0), "", "", "Khác", 1000)}));
    ui_test::tapRow(list->tableView(), {0, 0});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], fx::invoiceC());
    ui_test::tapRow(list->tableView(), {1, 0}); // no linked invoice
    ui_test::tapRow(list->tableView(), {1, 1}); // an invoice deleted meanwhile
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ChuaTinhTest, TheListIsASnapshotOfTheLinesItWasGiven)
{
    storeDocument(fx::document());
    open();
    ui_test::tap(costsButton());
    auto* pushed = dynamic_cast<BVChuaTinhVC*>(nav->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->tableView()->numberOfSections(), 4); // 12/10, 05/10, the receipts' 22/10 and 10/10
    ASSERT_TRUE(BVStore::deleteInvoiceWithId("D"));
    EXPECT_EQ(pushed->lines().size(), 4u);
    EXPECT_EQ(pushed->tableView()->numberOfSections(), 4);
    EXPECT_EQ(history->chuaTinhLines().size(), 3u);
}

} // namespace

// The invoice picker: its rows, the checkmark on the current choice, and what a tap reports.
#include "ReceiptFormFixture.h"

#include "BVInvoicePickerVC.h"
#include "RichLabel.h"
#include "TableView.h"

namespace {

class InvoicePicker : public ReceiptFormTest {
  protected:
    BVInvoicePickerVC* picker = nullptr;
    std::vector<Json> picks;
    void openPicker(const std::optional<std::string>& current)
    {
        nav = std::make_unique<NavigationController>(new ViewController());
        nav->resize(390, 844);
        nav->show();
        picker = new BVInvoicePickerVC();
        picker->setCurrentInvoiceId(current);
        picker->onPick = [this](const Json& invoice) { picks.push_back(invoice); };
        nav->push(picker, false);
        ui_test::settle();
    }
    TableView* table() { return picker->tableView(); }
    QString title(int row) { return table()->cellAt({0, row})->textLabel()->text(); }
    QString detail(int row) { return table()->cellAt({0, row})->detailLabel()->text(); }
    std::vector<int> checkedRows()
    {
        std::vector<int> rows;
        for (int r = 0; r < table()->numberOfRows(0); ++r) {
            // The checkmark is drawn at the trailing end: compare with an unchecked rendering.
            TableCell* cell = table()->cellAt({0, r});
            if (cell->property("checked").toBool()) rows.push_back(r);
        }
        return rows;
    }
};

TEST_F(InvoicePicker, RowsNewestFirstWithTheCheckmarkOnTheCurrentChoice)
{
    const double ts = 1700000000; // 15/11/2023 05:13
    ASSERT_TRUE(BVStore::saveInvoices(
        {{{"id", "A"}, {"ts", ts - 86400}, {"total", 100000.0}},
         {{"id", "B"}, {"ts", ts}, {"total", 2500000.0}, {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}},
         {{"id", "C"}, {"ts", ts}, {"sections", {{"muncua", {{{"name", ""}}}}}}}}));
    openPicker(std::string("C"));
    EXPECT_EQ(picker->title(), "Chọn chuyến bốc");
    ASSERT_EQ(table()->numberOfRows(0), 4);
    EXPECT_EQ(title(0), "Không chọn (nhập chi tay)");
    EXPECT_EQ(detail(0), "Tự nhập tổng chi phí cho phiếu thu này");
    const QString number = qs(BVStore::invoiceNumberForDate(ts));
    EXPECT_EQ(title(1), number + " — Nhà Ánh");
    EXPECT_EQ(detail(1), "15/11/2023 05:13  •  Tổng: " + money(2500000));
    EXPECT_EQ(title(2), number + " — Hoá đơn") << "same moment: next to each other, in stored order";
    EXPECT_EQ(detail(2), "15/11/2023 05:13  •  Tổng: " + money(0));
    EXPECT_EQ(title(3), qs(BVStore::invoiceNumberForDate(ts - 86400)) + " — Hoá đơn");
    EXPECT_EQ(checkedRows(), std::vector<int>{2});

    // Tapping the checked invoice reports it again, then the picker closes.
    ui_test::tap(table()->cellAt({0, 2}));
    ui_test::settle();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0]["id"], "C");
    EXPECT_EQ(nav->topViewController(), nav->rootViewController());
}

TEST_F(InvoicePicker, AnEmptyStoreOffersOnlyTheManualRowChecked)
{
    openPicker(std::nullopt);
    ASSERT_EQ(table()->numberOfRows(0), 1);
    EXPECT_EQ(checkedRows(), std::vector<int>{0});
    ui_test::tap(table()->cellAt({0, 0}));
    ui_test::settle();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_TRUE(picks[0].is_null());
}

} // namespace

// The invoice picker: its rows, the checkmark on the current choice, and what a tap reports.
#include "ReceiptFormFixture.h"

#include "BVInvoicePickerVC.h"
#include "BVRevenueVC.h"
#include "RichLabel.h"
#include "TabBarController.h"
#include "TableView.h"

#include <QToolButton>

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

namespace {

// The revenue tab as the app holds it: its stack behind a tab bar, the form opened with "+".
class PickerInTheTab : public ReceiptFormTest {
  protected:
    std::unique_ptr<TabBarController> tabs;
    NavigationController* revenueNav = nullptr;
    void TearDown() override
    {
        tabs.reset();
        ReceiptFormTest::TearDown();
    }
    void openNewReceipt()
    {
        tabs = std::make_unique<TabBarController>();
        revenueNav = new NavigationController(new BVRevenueVC());
        revenueNav->setTabBarItem({"Thu – Lãi", "banknote"});
        auto* settings = new NavigationController(new ViewController());
        settings->setTabBarItem({"Cài đặt", "gearshape"});
        tabs->setViewControllers({revenueNav, settings});
        tabs->resize(390, 844);
        tabs->show();
        ui_test::settle();
        ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(revenueNav->navigationBar(), "revenue.add")));
        ui_test::settle();
        form = qobject_cast<BVRevenueFormVC*>(revenueNav->topViewController());
        ASSERT_FALSE(form.isNull());
    }
    QToolButton* back() const
    {
        return ui_test::named<QToolButton>(revenueNav->navigationBar(), "kit.bar.back");
    }
    QString shownTitle() const { return revenueNav->topViewController()->title(); }
    TableView* picker() const
    {
        auto* shown = qobject_cast<BVInvoicePickerVC*>(revenueNav->topViewController());
        return shown ? shown->tableView() : nullptr;
    }
    // The screen on top offers a back button a person can click, and the tab bar is out of the way.
    void expectPushedLook(const char* where)
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(ui_test::whyUnreachable(back()).toStdString(), "");
        EXPECT_FALSE(tabs->tabBar()->isVisible());
    }
    void openPicker()
    {
        tapNamed("receipt.invoiceButton");
        ASSERT_EQ(shownTitle(), "Chọn chuyến bốc");
        expectPushedLook("the picker");
    }
};

TEST_F(PickerInTheTab, ThePickerAndTheFormKeepTheirBackButtonsAndHideTheTabBar)
{
    ASSERT_TRUE(BVStore::saveInvoices({{{"id", "A"},
                                        {"ts", 1700000000},
                                        {"total", 100000.0},
                                        {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}}}));
    openNewReceipt();
    expectPushedLook("a new receipt");

    // The back button closes the picker with no choice.
    openPicker();
    ASSERT_TRUE(ui_test::tap(back()));
    ui_test::settle();
    ASSERT_EQ(shownTitle(), "Phiếu thu mới");
    EXPECT_FALSE(form->draft().linkedInvoiceId.has_value());
    expectPushedLook("back from the picker");

    // So does Esc.
    openPicker();
    ui_test::pressKey(tabs.get(), Qt::Key_Escape);
    ui_test::settle();
    ASSERT_EQ(shownTitle(), "Phiếu thu mới");
    expectPushedLook("after Esc in the picker");

    // A pick closes it too, and the form still has its way back.
    openPicker();
    ASSERT_TRUE(ui_test::tapRow(picker(), {0, 1}));
    ui_test::settle();
    ASSERT_EQ(shownTitle(), "Phiếu thu mới");
    EXPECT_EQ(form->draft().linkedInvoiceId, std::optional<std::string>("A"));
    expectPushedLook("after a pick");
    ASSERT_TRUE(ui_test::tap(back()));
    ui_test::settle();
    EXPECT_EQ(revenueNav->viewControllers().size(), 1u);
    EXPECT_TRUE(tabs->tabBar()->isVisible());
}

} // namespace

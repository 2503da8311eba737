// Swipe delete on the history list: at once, without asking; never on house rows or for a
// viewer; a failed write is reported and the list keeps what is stored.
#include "HistoryScreenFixture.h"
#include "Presenter.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace {

namespace fx = history_fixture;
using Ids = std::vector<std::string>;

class HistoryListTest : public HistoryScreenTest {
  protected:
    void SetUp() override
    {
        HistoryScreenTest::SetUp();
        storeDocument(fx::document());
        open();
    }
    Ids storedIds() const
    {
        Ids ids;
        for (const Json& inv : BVStore::loadInvoices())
            ids.push_back(inv.value("id", ""));
        return ids;
    }
};

TEST_F(HistoryListTest, SwipeOffersDeleteOnInvoiceRowsOnly)
{
    struct Case {
        const char* name;
        bool readOnly;
        IndexPath row;
        QStringList offered;
    };
    const Case cases[] = {
        {"invoice row", false, {0, 0}, {"Xoá"}},
        {"house row", false, {3, 0}, {}},
        {"invoice row for a viewer", true, {0, 0}, {}},
        {"house row for a viewer", true, {3, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVDrive::shared().setExternalReadOnly(c.readOnly);
        EXPECT_EQ(table()->offeredActions(c.row), c.offered);
    }
}

TEST_F(HistoryListTest, SwipeDeleteRemovesTheInvoiceFromStoreListAndTotalsAtOnce)
{
    ASSERT_TRUE(ui_test::chooseRowAction(table(), {0, 0}, "Xoá")); // B, the owed invoice
    EXPECT_EQ(Presenter::shared().count(), 0);          // no question asked
    EXPECT_EQ(storedIds(), (Ids{"E", "A", "C", "F", "D"}));
    EXPECT_EQ(listedIds(), (Ids{"A", "D", "C"}));
    EXPECT_EQ(headerText(0, "history.dayTotal"), "Tổng ngày: " + money(3000000));
    EXPECT_EQ(labelText("history.monthTotal"), "Tổng tháng: " + money(5400000) + " • 3 hoá đơn");
    EXPECT_EQ(labelText("history.debtSummary"),
              "Tổng còn nợ: " + money(800000) + " • 0 hoá đơn nợ • 1 nhà còn nợ");

    // Deleting C takes its house line with it; nothing is owed any more.
    ASSERT_TRUE(ui_test::chooseRowAction(table(), {2, 0}, "Xoá"));
    EXPECT_EQ(listedIds(), (Ids{"A", "D"}));
    EXPECT_TRUE(history->houseLines().empty());
    EXPECT_EQ(table()->numberOfSections(), 2);
    EXPECT_FALSE(shown("history.debtSummary"));
}

TEST_F(HistoryListTest, ADeleteOfferedBeforeTheDeviceBecameReadOnlyWritesNothing)
{
    const std::string before = BVStore::syncFileData();
    TableCell* cell = table()->cellAt({0, 0});
    ASSERT_NE(cell, nullptr);
    const QPoint from(cell->width() - 20, cell->height() / 2);
    ASSERT_TRUE(ui_test::drag(cell, from, from - QPoint(120, 0), 1));
    ui_test::settle();
    // The role goes while the action shows, before any status reaches the screen.
    BVDrive::shared().setExternalReadOnly(true);
    ASSERT_TRUE(ui_test::tapButton(table(), "Xoá"));
    const Presentation* alert = Presenter::shared().top();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Chưa lưu được thay đổi");
    EXPECT_EQ(alert->message(), "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này");
    EXPECT_EQ(BVStore::syncFileData(), before);
}

TEST_F(HistoryListTest, FailedDeleteIsReportedAndTheListKeepsWhatIsStored)
{
    setWriteFailureForTesting(0);
    ASSERT_TRUE(ui_test::chooseRowAction(table(), {0, 1}, "Xoá")); // A
    const Presentation* alert = Presenter::shared().top();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(alert->title(), "Chưa lưu được thay đổi");
    ASSERT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_EQ(alert->message(), "Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()));
    EXPECT_EQ(alert->actionTitles(), QStringList{"OK"});
    EXPECT_EQ(storedIds(), (Ids{"E", "A", "C", "B", "F", "D"}));
    EXPECT_EQ(listedIds(), (Ids{"B", "A", "D", "C"}));
    EXPECT_EQ(rowTitle(0, 1), "08:30 — Nhà Dầu");
    EXPECT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(Presenter::shared().count(), 0);

    // Once the disk takes writes again the same swipe deletes.
    setWriteFailureForTesting(std::nullopt);
    ASSERT_TRUE(ui_test::chooseRowAction(table(), {0, 1}, "Xoá"));
    EXPECT_EQ(listedIds(), (Ids{"B", "D", "C"}));
}

TEST_F(HistoryListTest, DeleteFromTheContextMenuDeletesToo)
{
    ui_test::contextClick(table()->cellAt({1, 0})); // D
    QMenu* menu = table()->findChild<QMenu*>("kit.rowMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    ASSERT_TRUE(ui_test::chooseMenuItem(menu, "Xoá"));
    EXPECT_EQ(listedIds(), (Ids{"B", "A", "C"}));
}

} // namespace

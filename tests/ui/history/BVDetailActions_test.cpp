// The detail screen's delete with its confirmation, the hand-off to the form on the first tab and
// read-only mode.
#include "BVDetailFixture.h"

#include "../app/ShellFixture.h"

#include "BVHistoryVC.h"
#include "Dates.h"
#include "Files.h"
#include "TabBarController.h"
#include "TableView.h"

using namespace detail_fixture;

namespace {

TEST_F(DetailTest, DeleteAsksFirstThenRemovesTheInvoiceAndCloses)
{
    open(invoice("keep", Json::array(), owed()));
    ASSERT_TRUE(BVStore::upsertInvoice(invoice("other", Json::array(), owed())));

    ASSERT_TRUE(tap("Xoá hoá đơn"));
    EXPECT_EQ(shown(), "Xoá hoá đơn? | Hoá đơn này sẽ bị xoá vĩnh viễn khỏi lịch sử. | Huỷ, Xoá");
    EXPECT_EQ(Presenter::shared().top()->actionRole("Xoá"), ActionRole::Destructive);
    ASSERT_TRUE(answer("Huỷ"));
    EXPECT_TRUE(stored("keep").is_object());
    EXPECT_TRUE(onScreen());

    ASSERT_TRUE(tap("Xoá hoá đơn"));
    ASSERT_TRUE(answer("Xoá"));
    ui_test::settle();
    EXPECT_TRUE(stored("keep").is_null());
    EXPECT_TRUE(stored("other").is_object());
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(DetailTest, AFailedDeleteSaysWhyAndStays)
{
    const Json inv = invoice("keep", Json::array(), owed());
    open(inv);
    ASSERT_TRUE(tap("Xoá hoá đơn"));
    setWriteFailureForTesting(0);
    ASSERT_TRUE(answer("Xoá"));
    setWriteFailureForTesting(std::nullopt);
    ui_test::settle();
    EXPECT_EQ(shown(), "Chưa lưu được thay đổi | Không ghi được dữ liệu vào máy: " +
                           BVStore::lastWriteError() + " | OK");
    EXPECT_EQ(stored("keep"), inv);
    EXPECT_TRUE(onScreen());
}

TEST_F(DetailTest, ReadOnlyOffersNoChangeButStillExports)
{
    const Json inv = invoice("inv", Json::array({house("A", 0, owed()), house("", 0, owed())}), paid("cash"));
    setReadOnly(true);
    open(inv);
    const std::vector<std::string> exportsOnly = {"Chia sẻ PDF", "Xuất file khác (Ảnh / Excel)"};
    EXPECT_EQ(buttons(), exportsOnly);
    EXPECT_EQ(pillText(), "ĐÃ TRẢ — Tiền mặt");
    EXPECT_EQ(unpaidHouseLines(),
              std::vector<std::string>({"A — 10.500.000 đ (10Tr500k) — Chưa trả",
                                        "Bao Jumbo — 10.500.000 đ (10Tr500k) — Chưa trả"}));

    // The next status announcement after the role changed brings the changes back.
    setReadOnly(false);
    EXPECT_EQ(buttons(), std::vector<std::string>(
                             {"Chuyển lại thành còn nợ", "A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả",
                              "Bao Jumbo — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả", "Chia sẻ PDF",
                              "Sửa hoá đơn", "Xuất file khác (Ảnh / Excel)", "Xoá hoá đơn"}));
    EXPECT_EQ(unpaidHouseLines(), std::vector<std::string>());

    // And the one after it takes them away again.
    setReadOnly(true);
    EXPECT_EQ(buttons(), exportsOnly);
}

TEST_F(DetailTest, ASheetAnsweredAfterTheDeviceBecameReadOnlyChangesNothing)
{
    const Json inv = invoice("inv", Json::array({house("A", 0, owed())}), owed());
    const QString buttonsToTry[] = {"Đánh dấu đã trả", "A — 10.500.000 đ (10Tr500k) — Đánh dấu đã trả"};
    for (const QString& button : buttonsToTry) {
        SCOPED_TRACE(button.toStdString());
        setReadOnly(false);
        open(inv);
        ASSERT_TRUE(tap(button));
        setReadOnly(true);
        ASSERT_TRUE(answer("Tiền mặt"));
        EXPECT_EQ(stored("inv"), inv);
        EXPECT_EQ(shown(), "Chưa lưu được thay đổi | Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu "
                           "này | OK");
        ASSERT_TRUE(answer("OK"));
        EXPECT_EQ(Presenter::shared().count(), 0);
    }
}

TEST_F(DetailTest, ATapOnAHistoryRowOpensTheDetailOfThatInvoice)
{
    loop().setNow(kTs);
    const Json inv = invoice("inv", Json::array({house("A", 0, owed())}), owed());
    ASSERT_TRUE(BVStore::upsertInvoice(inv));
    auto* history = new BVHistoryVC();
    NavigationController historyNav(history);
    historyNav.resize(390, 844);
    historyNav.show();
    ui_test::settle();
    auto* table = ui_test::named<TableView>(history, "history.table");
    ASSERT_NE(table, nullptr);
    ui_test::tapRow(table, {0, 0});
    ui_test::settle();
    auto* opened = qobject_cast<BVDetailVC*>(historyNav.topViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->invoice(), inv);
    EXPECT_EQ(opened->title(), "Chi tiết hoá đơn");
}

// The whole app: the detail pushed on the history tab, as the list opens it.
struct DetailInShell : ShellTest {
    QPointer<BVDetailVC> detail;

    void openFromHistory(const Json& inv)
    {
        ASSERT_TRUE(BVStore::upsertInvoice(inv));
        ui_test::tapTab(app->tabBarController(), 1);
        detail = new BVDetailVC(inv);
        app->historyNav()->push(detail, false);
        ui_test::settle();
    }
};

TEST_F(DetailInShell, EditGoesToTheFirstTabAndClosesBothStacks)
{
    launch();
    // A screen pushed over the form is closed too.
    app->formNav()->push(new ViewController(), false);
    openFromHistory(invoice("inv", Json::array({house("A", 0, owed())}), owed()));
    ASSERT_EQ(app->historyNav()->viewControllers().size(), 2u);

    ASSERT_TRUE(ui_test::tapButton(detail, "Sửa hoá đơn"));
    ui_test::settle();
    EXPECT_EQ(app->tabBarController()->selectedIndex(), 0);
    EXPECT_EQ(app->formNav()->viewControllers(), std::vector<ViewController*>{app->formVC()});
    EXPECT_EQ(app->historyNav()->viewControllers(), std::vector<ViewController*>{app->historyVC()});
    EXPECT_TRUE(detail.isNull());
    EXPECT_EQ(app->formVC()->title(), "Sửa hoá đơn");
    EXPECT_EQ(app->formVC()->editingId(), std::optional<std::string>("inv"));
    EXPECT_EQ(app->formVC()->selectedDate(), kTs);
    EXPECT_FALSE(app->formVC()->hasUnsavedEdits());
}

TEST_F(DetailInShell, EditWithAPlaceholderOnTheFirstTabStillChangesTabAndCloses)
{
    // A cloud account whose role is about to be changed: the form tab shows the read-only
    // placeholder while the detail still offers editing.
    launch();
    useSharedDriveFile(2);
    BVDrive::shared().notifyStatus();
    loop().runPending();
    ASSERT_EQ(roots(), "readOnly history revenue");
    UserDefaults::standard().remove(kBVDriveSharedFileIdKey);
    openFromHistory(invoice("inv", Json::array(), owed()));

    ASSERT_TRUE(ui_test::tapButton(detail, "Sửa hoá đơn"));
    ui_test::settle();
    EXPECT_EQ(app->tabBarController()->selectedIndex(), 0);
    EXPECT_EQ(app->historyNav()->viewControllers().size(), 1u);
    EXPECT_TRUE(detail.isNull());
}

} // namespace

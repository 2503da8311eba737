// The shell in the screen gallery: the four tabs in both styles, and each placeholder in its tab.
#include "../../logic/history/HistoryMonthFixture.h"
#include "BVDetailVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "Dates.h"
#include "Files.h"
#include "Json.h"
#include "Focus.h"
#include "Presenter.h"
#include "SearchBar.h"
#include "SegmentedControl.h"
#include "ShellFixture.h"
#include "TabBarController.h"
#include "TableView.h"
#include "TextField.h"
#include "UiTest.h"

#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct ShellGallery : ShellTest {
    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
    }
    // The device's state as the engines read it, then the status notification the shell follows.
    void gate(bool pending, bool readOnly)
    {
        UserDefaults::standard().remove(kBVDriveSharedFileIdKey);
        SecretStore::shared().remove(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount);
        if (readOnly) useSharedDriveFile(2);
        if (pending) signInToCloud("pending");
        BVCloud::shared().notifyStatus();
        loop().runPending();
    }
    void save(const QString& name)
    {
        const auto path = ui_test::saveScreen(app->window(), name);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(390, 844))
            << name.toStdString();
    }
};

TEST_F(ShellGallery, ShellAndPlaceholdersInBothStyles)
{
    struct Shot {
        const char* name;
        bool pending;
        bool readOnly;
    };
    const Shot shots[] = {
        {"shell", false, false}, {"shell-read-only", false, true}, {"shell-pending", true, false}};
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        for (const Shot& shot : shots) {
            gate(shot.pending, shot.readOnly);
            save(QString(shot.name) + (style == InterfaceStyle::Dark ? "-dark" : "-light"));
        }
    }
}

} // namespace

// The screens inside the real shell (navy bar, gold buttons, tab bar) on a month of invoices: the form
// being edited and each of its alerts, the history filtered and searched with its house debts, the
// detail with each of its alerts and sheets, the empty costs-outside list, and a widened window.
namespace {

namespace fx = history_fixture;

struct AppGallery : ShellTest {
    void SetUp() override
    {
        ShellTest::SetUp();
        loop().setNow(makeLocalDate(2026, 10, 15, 12, 0));
        ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(fx::document())).ok);
        launch();
    }
    // Saves the window as it is, focus and all; size: the window's own unless given.
    void shot(const QString& name, QSize size = QSize(390, 844))
    {
        const auto path = ui_test::saveScreen(app->window(), name, size);
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), size) << name.toStdString();
    }
    // Saves the top presentation, once one shows (a save's answer comes when the disk holds it),
    // then answers it with the given action (or the dim area).
    void shotAndAnswer(const QString& name, const QString& action, QSize size = QSize(390, 844))
    {
        loop().runUntil([] { return Presenter::shared().top() != nullptr; }, 10);
        ASSERT_NE(Presenter::shared().top(), nullptr) << name.toStdString();
        shot(name, size);
        if (action.isEmpty()) Presenter::shared().reset();
        else ASSERT_TRUE(Presenter::shared().answer(action)) << action.toStdString();
        ui_test::settle();
    }
    BVMuncuaRowView* house() const { return qobject_cast<BVMuncuaRowView*>(app->formVC()->rowsOfSection("muncua").at(0)); }
    TableView* historyTable() const { return ui_test::named<TableView>(app->historyVC(), "history.table"); }
    BVDetailVC* detail() const { return qobject_cast<BVDetailVC*>(app->historyNav()->topViewController()); }
    void tapSegment(const char* name, int index)
    {
        auto* seg = ui_test::named<SegmentedControl>(app->historyVC(), name);
        ASSERT_NE(seg, nullptr);
        ui_test::tap(seg, seg->segmentRect(index).center());
    }
};

TEST_F(AppGallery, FormBeingEditedAndItsAlerts)
{
    ui_test::type(house()->nameField(), "Nhà Đức");
    ui_test::type(house()->weightField(), "10684");
    shot("app-form-editing");
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(app->formVC(), "form.timePill")));
    shot("app-form-date-sheet");
    ui_test::pressKey(app->window(), Qt::Key_Escape); // the sheet's "Huỷ"
    ASSERT_EQ(Presenter::shared().count(), 0);
    ui_test::type(house()->priceInput()->field(), "250");
    ASSERT_TRUE(ui_test::tapDone(app->window()));
    ASSERT_TRUE(ui_test::tap(ui_test::named<QPushButton>(app->formVC(), "form.save")));
    shotAndAnswer("app-form-alert-save-house", "Bỏ qua");
    shotAndAnswer("app-form-alert-saved", "Chia sẻ PDF ngay");
    shotAndAnswer("app-form-share-sheet", "Huỷ");
}

TEST_F(AppGallery, HistoryFilteredSearchedAndItsLists)
{
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    shot("app-history");
    tapSegment("history.filter", 1);
    shot("app-history-owed");
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(app->historyVC(), "history.monthTitle")));
    shot("app-history-month-sheet");
    ui_test::pressKey(app->window(), Qt::Key_Escape);
    ASSERT_EQ(Presenter::shared().count(), 0);
    tapSegment("history.filter", 0);
    // The house-debt section at the end of the list.
    historyTable()->verticalScrollBar()->setValue(historyTable()->verticalScrollBar()->maximum());
    ui_test::settle();
    shot("app-history-house-debts");
    ui_test::type(ui_test::named<SearchBar>(app->historyVC(), "history.search")->field(), "hung thinh");
    ui_test::pressKey(app->window(), Qt::Key_Return); // the keyboard's search key
    shot("app-history-searched");
    Presenter::shared().reset();
    ASSERT_TRUE(ui_test::tap(ui_test::named<QAbstractButton>(app->historyVC(), "history.chuaTinh")));
    shot("app-history-costs-outside");
    ui_test::pressKey(app->window(), Qt::Key_Escape);
    // A month with nothing kept outside: the empty list.
    ASSERT_TRUE(ui_test::tapButton(app->historyVC(), "Sau ›"));
    ASSERT_TRUE(ui_test::tapButton(app->historyVC(), "Sau ›"));
    ASSERT_TRUE(ui_test::tap(ui_test::named<QAbstractButton>(app->historyVC(), "history.chuaTinh")));
    shot("app-history-costs-outside-empty");
    ui_test::pressKey(app->window(), Qt::Key_Escape);
    shot("app-history-empty-month");
}

TEST_F(AppGallery, DetailAndEachOfItsAlertsAndSheets)
{
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    // B, the owed invoice of 21/10, is the first row (newest first).
    ASSERT_TRUE(ui_test::tapRow(historyTable(), {0, 0}));
    ASSERT_NE(detail(), nullptr);
    shot("app-detail-owed");
    ASSERT_TRUE(ui_test::tapButton(detail(), "Đánh dấu đã trả"));
    shotAndAnswer("app-detail-sheet-mark-paid", "Huỷ");
    ASSERT_TRUE(ui_test::tapButton(detail(), "Xuất file khác (Ảnh / Excel)"));
    shotAndAnswer("app-detail-sheet-export", "Huỷ");
    ASSERT_TRUE(ui_test::tapButton(detail(), "Xoá hoá đơn"));
    shotAndAnswer("app-detail-alert-delete", "Huỷ");
    ASSERT_TRUE(ui_test::tapButton(detail(), "Chia sẻ PDF"));
    shotAndAnswer("app-detail-share-sheet", "Huỷ");
    ASSERT_TRUE(ui_test::tap(ui_test::named<QToolButton>(app->historyNav()->navigationBar(), "kit.bar.back")));

    // C, paid with Hưng Thịnh still owed: the house's own button and its sheet; back to owed.
    ASSERT_TRUE(ui_test::tapRow(historyTable(), {2, 0}));
    ASSERT_NE(detail(), nullptr);
    shot("app-detail-house-owed");
    auto* housePaid = ui_test::named<QAbstractButton>(detail(), "detail.housePaid");
    ASSERT_NE(housePaid, nullptr);
    ASSERT_TRUE(ui_test::tapButton(detail(), housePaid->text()));
    shotAndAnswer("app-detail-sheet-house-paid", "Huỷ");
    ASSERT_TRUE(ui_test::tapButton(detail(), "Chuyển lại thành còn nợ"));
    shotAndAnswer("app-detail-alert-mark-owed", "Huỷ");
}

TEST_F(AppGallery, RevenueTabAReceiptAndItsInvoicePicker)
{
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 2));
    shot("app-revenue");
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(app->window(), "revenue.add")));
    shot("app-receipt-new");
    ASSERT_TRUE(ui_test::tap(ui_test::named<QWidget>(app->window(), "receipt.invoiceButton")));
    shot("app-receipt-picker");
    ui_test::pressKey(app->window(), Qt::Key_Escape);
    shot("app-receipt-back-from-picker");
}

TEST_F(AppGallery, WidenedWindow)
{
    app->window()->resize(1000, 760);
    ui_test::settle();
    shot("app-wide-form", QSize(1000, 760));
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    shot("app-wide-history", QSize(1000, 760));
    ASSERT_TRUE(ui_test::tapRow(historyTable(), {0, 0}));
    shot("app-wide-detail", QSize(1000, 760));
    ASSERT_TRUE(ui_test::tapButton(detail(), "Xuất file khác (Ảnh / Excel)"));
    shotAndAnswer("app-wide-sheet-export", "Huỷ", QSize(1000, 760));
}

TEST_F(AppGallery, DarkStyle)
{
    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    ui_test::type(house()->nameField(), "");
    shot("app-form-editing-dark");
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    shot("app-history-dark");
    ASSERT_TRUE(ui_test::tapRow(historyTable(), {0, 0}));
    ASSERT_TRUE(ui_test::tapButton(detail(), "Đánh dấu đã trả"));
    shotAndAnswer("app-detail-sheet-mark-paid-dark", "Huỷ");
}

} // namespace

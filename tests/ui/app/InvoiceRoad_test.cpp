// The whole invoice road in the running app, as a user walks it: fill and save an invoice on the
// first tab, find it in the history by a name typed without marks, open it, mark it paid, share its
// PDF, edit it in the form, then delete it.
#include "ShellFixture.h"

#include "BVDetailVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "Dates.h"
#include "Paths.h"
#include "Presenter.h"
#include "SearchBar.h"
#include "TabBarController.h"
#include "TableView.h"
#include "TextField.h"
#include "UiTest.h"

#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace {

struct InvoiceRoad : ShellTest {
    // What is presented, once something is: a save's answer comes when the disk holds the invoice.
    std::string shown()
    {
        loop().runUntil([] { return Presenter::shared().top() != nullptr; }, 10);
        const Presentation* p = Presenter::shared().top();
        if (!p) return "<nothing>";
        return (p->title() + " | " + p->message() + " | " + p->actionTitles().join(", ")).toStdString();
    }
    static bool answer(const QString& action)
    {
        const bool answered = Presenter::shared().answer(action);
        ui_test::settle();
        return answered;
    }
    BVDetailVC* detailOnTop() const
    {
        return qobject_cast<BVDetailVC*>(app->historyNav()->topViewController());
    }
    TableView* historyTable() const { return ui_test::named<TableView>(app->historyVC(), "history.table"); }
    QString firstRowTitle() const
    {
        TableCell* cell = historyTable()->cellAt({0, 0});
        return cell ? cell->textLabel()->text() : QString();
    }
};

TEST_F(InvoiceRoad, FillSaveFindOpenPayExportEditDelete)
{
    loop().setNow(makeLocalDate(2026, 10, 21, 14, 5));
    launch();
    BVFormVC* form = app->formVC();

    // Fill one loading house from its weighing code and price, and save.
    auto* row = qobject_cast<BVMuncuaRowView*>(form->rowsOfSection("muncua").at(0));
    ASSERT_NE(row, nullptr);
    ui_test::type(row->nameField(), "Nhà Đức");
    ui_test::type(row->weightField(), "10684");
    ui_test::type(row->priceInput()->field(), "250");
    ASSERT_TRUE(ui_test::tapDone(form)); // the keyboard's bar covers the save button
    ASSERT_TRUE(ui_test::tap(ui_test::named<QPushButton>(form, "form.save")));
    ASSERT_EQ(Presenter::shared().top()->title(), "Lưu tên nhà này?");
    ASSERT_TRUE(answer("Bỏ qua"));
    ASSERT_EQ(shown(),
              "Đã lưu hoá đơn | Hoá đơn mới đã được lưu vào lịch sử.\nTổng tiền: 2.671.000 đ (2Tr671k) | "
              "Chia sẻ PDF ngay, Xong");
    ASSERT_TRUE(answer("Xong"));
    ASSERT_EQ(BVStore::loadInvoices().size(), 1u);
    const std::string id = BVStore::loadInvoices()[0]["id"];

    // Find it in the history by the house name typed without marks, and open it.
    ui_test::tapTab(app->tabBarController(), 1);
    ui_test::settle();
    auto* search = ui_test::named<SearchBar>(app->historyVC(), "history.search");
    ASSERT_NE(search, nullptr);
    ui_test::type(search->field(), "nha duc");
    ASSERT_EQ(app->historyVC()->sections().size(), 1u);
    EXPECT_EQ(firstRowTitle(), "14:05 — Nhà Đức");
    ui_test::tapRow(historyTable(), {0, 0});
    ui_test::settle();
    BVDetailVC* detail = detailOnTop();
    ASSERT_NE(detail, nullptr);

    // Saved as paid by transfer (the settings' default): back to owed, then paid in cash.
    EXPECT_EQ(BVStore::invoiceWithId(id)["payment"], (Json{{"status", "paid"}, {"method", "ck"}}));
    ASSERT_TRUE(ui_test::tapButton(detail, "Chuyển lại thành còn nợ"));
    ASSERT_TRUE(answer("Chuyển thành còn nợ"));
    EXPECT_EQ(BVStore::invoiceWithId(id)["payment"]["status"], "debt");
    ASSERT_TRUE(ui_test::tapButton(detail, "Đánh dấu đã trả"));
    ASSERT_TRUE(answer("Tiền mặt"));
    EXPECT_EQ(BVStore::invoiceWithId(id)["payment"], (Json{{"status", "paid"}, {"method", "cash"}}));
    EXPECT_EQ(ui_test::named<QLabel>(detail, "detail.statusText")->text(), "ĐÃ TRẢ — Tiền mặt");

    // Share its PDF.
    ASSERT_TRUE(ui_test::tapButton(detail, "Chia sẻ PDF"));
    const Presentation* share = Presenter::shared().top();
    ASSERT_NE(share, nullptr);
    ASSERT_EQ(share->kind(), Presentation::Kind::Share);
    const std::filesystem::path pdf = Paths::tempDir() / "hoadon-PC-20261021-1405.pdf";
    ASSERT_EQ(share->files(), std::vector<std::filesystem::path>{pdf});
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    ASSERT_TRUE(answer("Huỷ"));

    // Edit it in the form: the price doubles, the same invoice is updated and keeps its payment.
    ASSERT_TRUE(ui_test::tapButton(detail, "Sửa hoá đơn"));
    ui_test::settle();
    ASSERT_EQ(app->tabBarController()->selectedIndex(), 0);
    ASSERT_EQ(form->editingId(), std::optional<std::string>(id));
    row = qobject_cast<BVMuncuaRowView*>(form->rowsOfSection("muncua").at(0));
    // The old price selected and typed over.
    ASSERT_TRUE(ui_test::tap(row->priceInput()->field()));
    ui_test::pressKey(row->priceInput()->field(), Qt::Key_A, Qt::ControlModifier);
    ui_test::type(row->priceInput()->field(), "500");
    ASSERT_TRUE(ui_test::tapDone(form)); // the keyboard's bar covers the save button
    ASSERT_TRUE(ui_test::tap(ui_test::named<QPushButton>(form, "form.save")));
    // The house skipped before is offered again; this time it is kept with the new price.
    ASSERT_EQ(Presenter::shared().top()->title(), "Lưu tên nhà này?");
    ASSERT_TRUE(answer("Lưu"));
    EXPECT_EQ(BVStore::loadSavedHouses().size(), 1u);
    ASSERT_EQ(shown(), "Đã lưu hoá đơn | Hoá đơn đã được cập nhật.\nTổng tiền: 5.342.000 đ (5Tr342k) | "
                       "Chia sẻ PDF ngay, Xong");
    ASSERT_TRUE(answer("Xong"));
    ASSERT_EQ(BVStore::loadInvoices().size(), 1u);
    EXPECT_EQ(BVStore::invoiceWithId(id)["total"], 5342000.0);
    EXPECT_EQ(BVStore::invoiceWithId(id)["payment"]["status"], "paid");

    // The history shows the edit; open it again and delete it.
    ui_test::tapTab(app->tabBarController(), 1);
    ui_test::settle();
    ASSERT_EQ(app->historyVC()->sections().size(), 1u);
    EXPECT_EQ(app->historyVC()->sections()[0].items[0]["total"], 5342000.0);
    ui_test::tapRow(historyTable(), {0, 0});
    ui_test::settle();
    detail = detailOnTop();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(ui_test::tapButton(detail, "Xoá hoá đơn"));
    ASSERT_TRUE(answer("Xoá"));
    EXPECT_TRUE(BVStore::loadInvoices().empty());
    EXPECT_EQ(app->historyNav()->topViewController(), app->historyVC());
    EXPECT_TRUE(app->historyVC()->sections().empty());
}

// The history read while the disk takes a save already lists the invoice; the saved alert follows
// on the form's tab once the disk has answered.
TEST_F(InvoiceRoad, TheHistoryListsAnInvoiceWhoseSaveIsStillUnderWay)
{
    loop().setNow(makeLocalDate(2026, 10, 21, 14, 5));
    launch();
    BVFormVC* form = app->formVC();
    auto* row = qobject_cast<BVMuncuaRowView*>(form->rowsOfSection("muncua").at(0));
    ASSERT_NE(row, nullptr);
    ui_test::type(row->weightField(), "10684");
    ui_test::type(row->priceInput()->field(), "250");
    ASSERT_TRUE(ui_test::tapDone(form));
    ASSERT_TRUE(ui_test::tap(ui_test::named<QPushButton>(form, "form.save")));
    ASSERT_EQ(Presenter::shared().top(), nullptr);

    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    ui_test::settle();
    ASSERT_EQ(app->historyVC()->sections().size(), 1u);
    EXPECT_EQ(app->historyVC()->sections()[0].items[0]["total"], 2671000.0);

    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 0));
    EXPECT_EQ(shown(),
              "Đã lưu hoá đơn | Hoá đơn mới đã được lưu vào lịch sử.\nTổng tiền: 2.671.000 đ (2Tr671k) | "
              "Chia sẻ PDF ngay, Xong");
    ASSERT_TRUE(answer("Xong"));
    EXPECT_FALSE(form->hasUnsavedEdits());
    ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 1));
    ui_test::settle();
    ASSERT_EQ(app->historyVC()->sections().size(), 1u);
    EXPECT_EQ(app->historyVC()->sections()[0].items.size(), 1u);
}

} // namespace

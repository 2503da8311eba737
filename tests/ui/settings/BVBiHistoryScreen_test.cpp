// The tare history opened from the settings: the list, the house chooser, the editor with its
// live message, saving, the save errors, deleting, reloads, and the count back in the settings.
#include "SettingsScreenFixture.h"

#include "BVBiHistory.h"
#include "BVBiRowCell.h"
#include "TableBackgroundView.h"

namespace {

const double kOct1 = makeLocalDate(2026, 10, 1, 14, 35, 20);

Json invoiceEntry()
{
    return Json{{"biId", "B-1"},       {"ts", kOct1},        {"houseName", "Nhà anh Tư"},
                {"invoiceNumber", "PC-20261001-1435"},       {"grossCode", "10684"},
                {"grossTons", 10.684}, {"tareCode", "3000"}, {"tareTons", 3.0},
                {"netTons", 7.684},    {"priceT", 850},      {"priceUnit", 0},
                {"price", 850000}};
}

class BiHistoryScreenTest : public SettingsScreenTest {
  protected:
    BVBiHistoryVC* openHistory()
    {
        if (!settings) open();
        tapNamed("settings.openBiHistory");
        bi = dynamic_cast<BVBiHistoryVC*>(nav->topViewController());
        EXPECT_NE(bi, nullptr);
        ui_test::settle();
        return bi;
    }
    TableView* table() const { return bi->tableView(); }
    BVBiRowCell* row(int i) const { return dynamic_cast<BVBiRowCell*>(table()->cellAt({0, i})); }
    void tapRow(int i) { tapAt(table()->cellAt({0, i})); }
    void tapAdd() { tapAt(ui_test::named<QWidget>(nav.get(), "biHistory.add")); }
    // Types into the editor's field as a person would, so its edit callback runs.
    void typeInEditor(int field, const QString& text)
    {
        TextField* f = Presenter::shared().top()->field(field);
        ASSERT_NE(f, nullptr);
        ui_test::clearField(f);
        ui_test::type(f, text);
    }
    Json history() const { return BVStore::loadBiHistory(); }

    BVBiHistoryVC* bi = nullptr;
};

TEST_F(BiHistoryScreenTest, AnEmptyHistoryShowsItsTextAndTheNote)
{
    openHistory();
    EXPECT_EQ(bi->title(), "Lịch sử Bì");
    EXPECT_EQ(table()->numberOfRows(0), 0);
    auto* empty = qobject_cast<QLabel*>(tableBackgroundView(table()));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "Chưa có mục Bì nào.\nBấm “Thêm Bì” để ghi một mục riêng, hoặc Bì sẽ tự ghi khi tạo dòng "
                             "Mùn cưa mới có bật Bì.");
    EXPECT_EQ(labelText("biHistory.note"),
              "Sửa hoặc xoá ở đây KHÔNG thay đổi hoá đơn đã lưu — hoá đơn giữ nguyên số lúc tạo.");

    ASSERT_TRUE(BVStore::upsertBiHistoryRecord(invoiceEntry())); // the store's notification reloads
    EXPECT_EQ(table()->numberOfRows(0), 1);
    EXPECT_EQ(tableBackgroundView(table()), nullptr);
}

TEST_F(BiHistoryScreenTest, RowsListNewestFirstWithTheirBadgeDetailAndNetOrPending)
{
    Json lone{{"biId", "B-2"}, {"ts", kOct1 + 60}, {"standalone", true}, {"grossCode", "10684"}, {"grossTons", 10.684}};
    storeDocument({{"biHistory", {invoiceEntry(), lone}}});
    openHistory();
    ASSERT_EQ(table()->numberOfRows(0), 2);
    EXPECT_EQ(row(0)->titleLabel()->text(), "14:36 01/10/2026 — Không ghi tên nhà");
    EXPECT_EQ(row(0)->badgeLabel()->text(), " Bì riêng ");
    EXPECT_EQ(row(0)->detailTextLabel()->text(), "Tổng: 10,684 tấn (10684)");
    EXPECT_FALSE(row(0)->netLabel()->isVisibleTo(row(0)));
    EXPECT_EQ(row(0)->pendingLabel()->text(), " Chờ bì ");
    EXPECT_EQ(row(1)->titleLabel()->text(), "14:35 01/10/2026 — Nhà anh Tư");
    EXPECT_EQ(row(1)->badgeLabel()->text(), " PC-20261001-1435 ");
    EXPECT_EQ(row(1)->netLabel()->text(), "Thực: 7,684 tấn • Giá 850 Nghìn/tấn");
    EXPECT_FALSE(row(1)->pendingLabel()->isVisibleTo(row(1)));
    EXPECT_TRUE(row(1)->hasDisclosureIndicator());
}

TEST_F(BiHistoryScreenTest, ANewEntryFromTheChooserWithTheLiveMessage)
{
    storeDocument({{"savedHouses", {{{"name", "Nhà A"}}, {{"name", ""}}, {{"name", "Nhà B"}}}},
                   {"savedSellHouses", {{{"name", "Bán C"}}}}});
    openHistory();
    tapAdd();
    EXPECT_EQ(presentedTitle(), "Thêm Bì");
    EXPECT_EQ(presentedMessage(), "Chọn nhà đã lưu, hoặc nhập tên tự do");
    EXPECT_EQ(Presenter::shared().top()->actionTitles(),
              (QStringList{"Nhà A", "Nhà B", "Nhập tên tự do / để trống", "Huỷ"}));
    ASSERT_TRUE(Presenter::shared().answer("Nhà A"));

    const Presentation* editor = Presenter::shared().top();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Thêm Bì");
    EXPECT_EQ(editor->fieldTexts(), (QStringList{"Nhà A", "15/10/2026", "", ""}));
    EXPECT_EQ(editor->fieldPlaceholders(),
              (QStringList{"Tên nhà", "Ngày (dd/MM/yyyy)", "Lượng tổng (mã cân)", "Bì (mã cân)"}));
    EXPECT_EQ(editor->actionTitles(), (QStringList{"Lưu", "Huỷ"}));
    EXPECT_EQ(editor->message(), "Cần nhập ít nhất lượng tổng hoặc bì.");
    auto* shownMessage = ui_test::named<QLabel>(editor->overlay(), "kit.alert.message");
    ASSERT_NE(shownMessage, nullptr);

    typeInEditor(2, "10684");
    EXPECT_EQ(editor->message(), "Chưa đủ số liệu — chờ bì (chưa tính được lượng thực).");
    typeInEditor(3, "3000");
    EXPECT_EQ(editor->message(), "Khối lượng thực: 7,684 tấn");
    EXPECT_EQ(shownMessage->text(), "Khối lượng thực: 7,684 tấn");
    typeInEditor(1, "30/10/2026");
    EXPECT_EQ(editor->message(), "Khối lượng thực: 7,684 tấn"); // the date has no handler
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));

    EXPECT_EQ(Presenter::shared().top(), nullptr);
    ASSERT_EQ(history().size(), 1u);
    const Json saved = history()[0];
    EXPECT_EQ(saved["ts"], makeLocalDate(2026, 10, 30, 9, 12, 41));
    EXPECT_EQ(saved["houseName"], "Nhà A");
    EXPECT_EQ(saved["netTons"], 7.684);
    EXPECT_EQ(saved["standalone"], true);
    EXPECT_EQ(saved["biId"].get<std::string>().size(), 36u);
    EXPECT_EQ(row(0)->netLabel()->text(), "Thực: 7,684 tấn");
}

TEST_F(BiHistoryScreenTest, WithoutSavedHousesTheChooserOffersOnlyAFreeName)
{
    openHistory();
    tapAdd();
    EXPECT_EQ(Presenter::shared().top()->actionTitles(), (QStringList{"Nhập tên tự do / để trống", "Huỷ"}));
    ASSERT_TRUE(Presenter::shared().answer("Nhập tên tự do / để trống"));
    EXPECT_EQ(Presenter::shared().top()->fieldTexts()[0], "");
}

TEST_F(BiHistoryScreenTest, ASaveErrorIsToldOnceAndTheEditorStaysClosed)
{
    const struct {
        const char* date;
        const char* gross;
        const char* tare;
        const char* error;
    } cases[] = {
        {"31/02/2026", "x", "", "Ngày không hợp lệ. Nhập theo dạng dd/MM/yyyy (vd: 30/10/2026)."},
        {"30/10/26", "10684", "", "Ngày không hợp lệ. Nhập theo dạng dd/MM/yyyy (vd: 30/10/2026)."},
        {"30/10/2026", "1O684", "3000", "Mã lượng tổng không hợp lệ. Nhập mã cân như 6545 (= 6 tấn 545 kg)."},
        {"30/10/2026", "3000", "3000", "Bì phải nhỏ hơn lượng tổng. Kiểm tra lại hai mã cân rồi lưu lại."},
        {"30/10/2026", "", "", "Cần nhập ít nhất lượng tổng hoặc bì — không lưu được mục trống."},
    };
    openHistory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        tapAdd();
        ASSERT_TRUE(Presenter::shared().answer("Nhập tên tự do / để trống"));
        typeInEditor(1, c.date);
        typeInEditor(2, c.gross);
        typeInEditor(3, c.tare);
        ASSERT_TRUE(Presenter::shared().answer("Lưu"));
        EXPECT_EQ(presentedTitle(), "Chưa lưu được");
        EXPECT_EQ(presentedMessage(), c.error);
        ASSERT_TRUE(Presenter::shared().answer("OK"));
        EXPECT_EQ(Presenter::shared().top(), nullptr);
    }
    EXPECT_EQ(storeWrites, 0);
}

TEST_F(BiHistoryScreenTest, EditingKeepsTheInvoiceKeysAndAClearedTareAwaitsAgain)
{
    storeDocument({{"biHistory", {invoiceEntry()}}});
    openHistory();
    tapRow(0);
    const Presentation* editor = Presenter::shared().top();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Sửa mục Bì");
    EXPECT_EQ(editor->fieldTexts(), (QStringList{"Nhà anh Tư", "01/10/2026", "10684", "3000"}));
    EXPECT_EQ(editor->actionTitles(), (QStringList{"Lưu", "Xoá mục này", "Huỷ"}));
    EXPECT_EQ(editor->message(), "Khối lượng thực: 7,684 tấn");
    typeInEditor(3, "");
    typeInEditor(1, "05/10/2026");
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    const Json saved = history()[0];
    EXPECT_EQ(saved["ts"], makeLocalDate(2026, 10, 5, 14, 35, 20));
    EXPECT_EQ(saved["invoiceNumber"], "PC-20261001-1435");
    EXPECT_EQ(saved["price"], 850000);
    EXPECT_FALSE(saved.contains("tareCode"));
    EXPECT_FALSE(saved.contains("netTons"));
    EXPECT_EQ(row(0)->pendingLabel()->text(), " Chờ bì ");
    EXPECT_EQ(row(0)->badgeLabel()->text(), " PC-20261001-1435 ");
}

TEST_F(BiHistoryScreenTest, DeletingAsksFirst)
{
    Json nameless = invoiceEntry();
    nameless["biId"] = "B-2";
    nameless.erase("houseName");
    storeDocument({{"biHistory", {invoiceEntry(), nameless}}});
    openHistory();
    // A swipe on the newest row, then its delete button.
    ASSERT_TRUE(table()->revealActions({0, 0}));
    ASSERT_TRUE(ui_test::tapButton(table()->cellAt({0, 0})->parentWidget(), "Xoá"));
    EXPECT_EQ(presentedTitle(), "Xoá mục Bì?");
    EXPECT_EQ(presentedMessage(), "Xoá mục Bì khỏi lịch sử? Hoá đơn đã lưu không bị ảnh hưởng.");
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));
    EXPECT_EQ(history().size(), 2u);

    tapRow(1);
    ASSERT_TRUE(Presenter::shared().answer("Xoá mục này"));
    EXPECT_EQ(presentedMessage(), "Xoá mục Bì (Nhà anh Tư) khỏi lịch sử? Hoá đơn đã lưu không bị ảnh hưởng.");
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0]["biId"], "B-2");
    EXPECT_EQ(table()->numberOfRows(0), 1);
}

TEST_F(BiHistoryScreenTest, AViewerChangesNoEntryEvenWithAQuestionOpenedBefore)
{
    storeDocument({{"biHistory", {invoiceEntry()}}});
    openHistory();
    const std::string before = BVStore::syncFileData();
    const auto refused = [this] {
        EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
        EXPECT_EQ(presentedMessage(), "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này");
        ASSERT_TRUE(Presenter::shared().answer("OK"));
    };
    // The editor and the delete question were opened while the device could still write.
    tapRow(0);
    BVDrive::shared().setExternalReadOnly(true);
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    refused();
    BVDrive::shared().setExternalReadOnly(false);
    tapRow(0);
    ASSERT_TRUE(Presenter::shared().answer("Xoá mục này"));
    BVDrive::shared().setExternalReadOnly(true);
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    refused();
    tapAdd();
    refused();
    EXPECT_EQ(BVStore::syncFileData(), before);
}

TEST_F(BiHistoryScreenTest, AnEntryWithoutItsIdSaysSoInsteadOfDoingNothing)
{
    Json idless = invoiceEntry();
    idless.erase("biId");
    storeDocument({{"biHistory", {idless}}});
    openHistory();
    tapRow(0);
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    EXPECT_EQ(presentedMessage(), BVBiMissingIdMessage);
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    tapRow(0);
    ASSERT_TRUE(Presenter::shared().answer("Xoá mục này"));
    EXPECT_EQ(presentedMessage(), BVBiMissingIdMessage);
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(storeWrites, 0);
}

TEST_F(BiHistoryScreenTest, AnEntryGoneMeanwhileIsStoredAgainAndReloadsFollowTheStore)
{
    storeDocument({{"biHistory", {invoiceEntry()}}});
    openHistory();
    tapRow(0);
    // A sync engine replaces the document while the editor is open.
    ASSERT_TRUE(BVStore::replaceStoreWithSyncData(std::string(R"({"invoices":[],"biHistory":[]})")));
    EXPECT_EQ(table()->numberOfRows(0), 0);
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0]["biId"], "B-1");
    EXPECT_EQ(table()->numberOfRows(0), 1);
}

TEST_F(BiHistoryScreenTest, AFailedWriteReopensTheEditorWithItsTexts)
{
    openHistory();
    tapAdd();
    ASSERT_TRUE(Presenter::shared().answer("Nhập tên tự do / để trống"));
    typeInEditor(0, "Nhà X");
    typeInEditor(2, "6545");
    breakDocumentsFolder();
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
    EXPECT_TRUE(presentedMessage().startsWith("Không ghi được dữ liệu vào máy: "));
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(presentedTitle(), "Thêm Bì");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), (QStringList{"Nhà X", "15/10/2026", "6545", ""}));
    EXPECT_EQ(presentedMessage(), "Chưa đủ số liệu — chờ bì (chưa tính được lượng thực).");
    repairDocumentsFolder();
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    EXPECT_EQ(history().size(), 1u);
}

TEST_F(BiHistoryScreenTest, TheSettingsCountIsNewAfterTheScreenCloses)
{
    open();
    EXPECT_EQ(labelText("settings.biCount"), "Đã ghi 0 mục Bì.");
    openHistory();
    tapAdd();
    ASSERT_TRUE(Presenter::shared().answer("Nhập tên tự do / để trống"));
    typeInEditor(3, "120");
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    tapAt(ui_test::named<QWidget>(nav.get(), "kit.bar.back"));
    ui_test::settle();
    EXPECT_EQ(nav->topViewController(), settings);
    EXPECT_EQ(labelText("settings.biCount"), "Đã ghi 1 mục Bì.");
}

TEST_F(BiHistoryScreenTest, ALongHouseNameInTheChooserShowsItsBeginningInsideTheSheet)
{
    const QString longName =
        "Nhà ông Nguyễn Văn Thành xưởng mùn cưa số 2 ấp Tân Phú xã Tân Hoà huyện Châu Thành";
    storeDocument({{"savedHouses", {{{"name", longName.toStdString()}}, {{"name", "Nhà B"}}}}});
    openHistory();
    tapAdd();
    ASSERT_EQ(presentedTitle(), "Thêm Bì");
    QWidget* overlay = Presenter::shared().top()->overlay();
    QAbstractButton* button = ui_test::buttonTitled(overlay, longName);
    ASSERT_NE(button, nullptr);
    ui_test::settle();
    // The button lies inside its sheet and the window: nothing is cut at either side.
    QWidget* sheet = ui_test::named<QWidget>(overlay, "kit.actionSheet");
    ASSERT_NE(sheet, nullptr);
    const QRect inSheet(button->mapTo(sheet, QPoint()), button->size());
    EXPECT_TRUE(sheet->rect().contains(inSheet)) << "button " << inSheet.x() << "+" << inSheet.width();
    EXPECT_LE(sheet->mapTo(overlay, QPoint(sheet->width(), 0)).x(), overlay->width());
    // Too long for its line, the name shows its beginning and ends in "…"; the whole name is its tip.
    EXPECT_EQ(button->toolTip(), longName);
    ui_test::saveScreen(nav.get(), "bi-history-house-chooser");
    // It still answers with that house.
    ASSERT_TRUE(Presenter::shared().answer(longName));
    ASSERT_NE(Presenter::shared().top(), nullptr);
    EXPECT_EQ(Presenter::shared().top()->fieldTexts().value(0), longName);
}

} // namespace

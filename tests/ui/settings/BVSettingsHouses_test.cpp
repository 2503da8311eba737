// The saved loading and selling houses in the settings: closed cards with counted headers, the
// rows, and adding, editing and deleting through the alert and the unit sheet.
#include "SettingsScreenFixture.h"

#include <QRegularExpression>

#include <vector>

namespace {

class SettingsHousesTest : public SettingsScreenTest {
  protected:
    struct Kind {
        bool sell;
        const char* prefix;
        const char* listKey;
    };
    static constexpr Kind kPickup{false, "settings.pickupHouses", "savedHouses"};
    static constexpr Kind kSell{true, "settings.sellHouses", "savedSellHouses"};

    QString name(const Kind& k, const char* part) const { return QString(k.prefix) + "." + part; }
    QPushButton* header(const Kind& k) const { return ui_test::named<QPushButton>(nav.get(), name(k, "header")); }
    void openCard(const Kind& k) { tapAt(header(k)); }
    void tapAdd(const Kind& k) { tapAt(ui_test::named<QWidget>(nav.get(), name(k, "add"))); }
    QWidget* content(const Kind& k) const { return ui_test::named<QWidget>(nav.get(), name(k, "content")); }
    // The rows of one card, as shown.
    std::vector<QWidget*> rows(const Kind& k) const
    {
        ui_test::settle(); // new rows show with the next pass of the event loop
        std::vector<QWidget*> shown;
        for (QWidget* row : content(k)->findChildren<QWidget*>("settings.houseRow"))
            if (row->isVisibleTo(content(k))) shown.push_back(row);
        return shown;
    }
    QStringList rowTexts(const Kind& k) const
    {
        QStringList texts;
        for (QWidget* row : rows(k)) texts << ui_test::named<QLabel>(row, "settings.houseRow.text")->text();
        return texts;
    }
    void tapRowButton(const Kind& k, int row, const char* button)
    {
        tapAt(ui_test::named<QWidget>(rows(k).at(static_cast<size_t>(row)), button));
    }
    Json stored(const Kind& k) const { return BVStore::loadSavedHousesForKey(k.listKey); }

    // The add or edit alert answered, then the unit chosen.
    void fillAndChoose(const QStringList& fields, const QString& unit)
    {
        for (int i = 0; i < fields.size(); ++i) ASSERT_TRUE(Presenter::shared().setFieldText(i, fields[i]));
        ASSERT_TRUE(Presenter::shared().answer("Tiếp tục"));
        ASSERT_TRUE(Presenter::shared().answer(unit));
    }
};

TEST_F(SettingsHousesTest, CardsStartClosedAndCountTheStoreAlsoWhileClosed)
{
    storeDocument({{"savedHouses", {{{"name", "A"}, {"priceT", 1}}, {{"name", "B"}}}}});
    open();
    EXPECT_EQ(header(kPickup)->text(), "NHÀ BỐC ĐÃ LƯU (2) ▸");
    EXPECT_EQ(header(kSell)->text(), "NHÀ BÁN ĐÃ LƯU (0) ▸");
    EXPECT_FALSE(content(kPickup)->isVisible());

    ASSERT_TRUE(BVStore::upsertSavedHouse(Json{{"name", "C"}}));
    BVDrive::shared().notifyStatus();
    loop().runPending();
    EXPECT_EQ(header(kPickup)->text(), "NHÀ BỐC ĐÃ LƯU (3) ▸");

    openCard(kSell);
    EXPECT_EQ(header(kSell)->text(), "NHÀ BÁN ĐÃ LƯU (0) ▾");
    EXPECT_TRUE(ui_test::named<QLabel>(nav.get(), "settings.sellHouses.empty")->isVisible());
    EXPECT_EQ(ui_test::named<QLabel>(nav.get(), "settings.sellHouses.empty")->text(),
              "Chưa lưu nhà bán nào. Lưu tên nhà bán ngay trong phiếu Thu – Lãi (khi lưu phiếu, app sẽ hỏi).");
    openCard(kSell);
    EXPECT_EQ(header(kSell)->text(), "NHÀ BÁN ĐÃ LƯU (0) ▸");
    EXPECT_FALSE(content(kSell)->isVisible());
}

TEST_F(SettingsHousesTest, RowsShowNamePriceAndUnitLiterally)
{
    storeDocument({{"savedHouses",
                    {{{"name", "<b>A</b>"}, {"priceT", 850}, {"priceUnit", 0}},
                     {{"priceT", "x"}, {"priceUnit", 7}},
                     {{"name", "Nhà C"}, {"priceT", 1.5}, {"priceUnit", 3}}}}});
    open();
    openCard(kPickup);
    EXPECT_EQ(rowTexts(kPickup), (QStringList{"<b>A</b>  •  850 Nghìn/tấn", "  •  0 Nghìn/tấn", "Nhà C  •  1,5 Triệu/tấn"}));
    const auto* label = ui_test::named<QLabel>(rows(kPickup)[0], "settings.houseRow.text");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    tapRowButton(kPickup, 0, "settings.houseRow.delete");
    EXPECT_EQ(presentedMessage(),
              "Xoá \"<b>A</b>\" khỏi danh sách nhà bốc đã lưu? Các hoá đơn cũ không bị ảnh hưởng.");
}

TEST_F(SettingsHousesTest, AddingTrimsTheNameReadsThePriceAndReplacesAMatch)
{
    for (const Kind& k : {kPickup, kSell}) {
        SCOPED_TRACE(k.prefix);
        TearDown();
        SetUp();
        storeDocument({{k.listKey, {{{"name", "Nhà B"}, {"priceT", 1}, {"priceUnit", 0}}}}});
        open();
        openCard(k);
        tapAdd(k);
        EXPECT_EQ(presentedTitle(), "Thêm nhà mới");
        EXPECT_EQ(presentedMessage(), k.sell ? "Nhập tên nhà bán và giá mỗi tấn:" : "Nhập tên nhà bốc và giá mỗi tấn:");
        EXPECT_EQ(Presenter::shared().top()->fieldPlaceholders(), (QStringList{"Tên nhà (vd: Nhà anh Tư)", "Giá mỗi tấn"}));
        ASSERT_TRUE(Presenter::shared().setFieldText(0, "  Nhà A  "));
        ASSERT_TRUE(Presenter::shared().setFieldText(1, "12,5"));
        ASSERT_TRUE(Presenter::shared().answer("Tiếp tục"));
        EXPECT_EQ(presentedTitle(), "Đơn vị giá");
        EXPECT_EQ(presentedMessage(), "Chọn đơn vị cho giá mỗi tấn vừa nhập:");
        EXPECT_EQ(Presenter::shared().top()->actionTitles(), (QStringList{"Nghìn", "Chục", "Trăm", "Triệu", "Huỷ"}));
        ASSERT_TRUE(Presenter::shared().answer("Chục"));
        EXPECT_EQ(stored(k), (Json{{{"name", "Nhà B"}, {"priceT", 1}, {"priceUnit", 0}},
                                   {{"name", "Nhà A"}, {"priceT", 12.5}, {"priceUnit", 1}}}));
        EXPECT_EQ(rowTexts(k), (QStringList{"Nhà B  •  1 Nghìn/tấn", "Nhà A  •  12,5 Chục/tấn"}));

        // A name that matches ignoring case and diacritics replaces that house in its place.
        tapAdd(k);
        fillAndChoose({"nha b", "abc"}, "Triệu");
        EXPECT_EQ(stored(k)[0], (Json{{"name", "nha b"}, {"priceT", 0.0}, {"priceUnit", 3}}));
        EXPECT_EQ(stored(k).size(), 2u);
        EXPECT_EQ(header(k)->text(), QString(k.sell ? "NHÀ BÁN" : "NHÀ BỐC") + " ĐÃ LƯU (2) ▾");
    }
}

TEST_F(SettingsHousesTest, BlankNamesAndCancelsStoreNothing)
{
    storeDocument({{"savedHouses", {{{"name", "Nhà A"}, {"priceT", 5}, {"priceUnit", 2}}}}});
    open();
    openCard(kPickup);
    const int before = storeWrites;
    const Json was = stored(kPickup);

    tapAdd(kPickup);
    ASSERT_TRUE(Presenter::shared().setFieldText(0, "  \n "));
    ASSERT_TRUE(Presenter::shared().setFieldText(1, "5"));
    ASSERT_TRUE(Presenter::shared().answer("Tiếp tục"));
    EXPECT_EQ(Presenter::shared().top(), nullptr); // no sheet, no message

    tapAdd(kPickup);
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));

    tapRowButton(kPickup, 0, "settings.houseRow.edit");
    ASSERT_TRUE(Presenter::shared().answer("Tiếp tục"));
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));

    tapRowButton(kPickup, 0, "settings.houseRow.delete");
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));
    EXPECT_EQ(storeWrites, before);
    EXPECT_EQ(stored(kPickup), was);
}

TEST_F(SettingsHousesTest, EditingKeepsTheNameAndChangesPriceAndUnit)
{
    storeDocument({{"savedHouses",
                    {{{"name", "Nhà A"}, {"priceT", 850}, {"priceUnit", 7}, {"note", "x"}},
                     {{"priceT", 3}, {"priceUnit", 1}}}}});
    open();
    openCard(kPickup);
    tapRowButton(kPickup, 0, "settings.houseRow.edit");
    EXPECT_EQ(presentedTitle(), "Sửa giá nhà đã lưu");
    EXPECT_EQ(presentedMessage(), "Nhà: Nhà A");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{"850"});
    ASSERT_TRUE(Presenter::shared().setFieldText(0, "900"));
    ASSERT_TRUE(Presenter::shared().answer("Tiếp tục"));
    EXPECT_EQ(presentedMessage(), "Đơn vị hiện tại: Nghìn — chọn đơn vị mới:");
    ASSERT_TRUE(Presenter::shared().answer("Trăm"));
    EXPECT_EQ(stored(kPickup)[0], (Json{{"name", "Nhà A"}, {"priceT", 900.0}, {"priceUnit", 2}}));

    // A house without a name edits through the add form.
    tapRowButton(kPickup, 1, "settings.houseRow.edit");
    EXPECT_EQ(presentedTitle(), "Thêm nhà mới");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts().size(), 2);
}

TEST_F(SettingsHousesTest, APriceBeyondWhatCanBeKeptIsKeptAndShownAsTheZeroItIsPricedWith)
{
    struct Case {
        const char* typed;
        const char* unit;
        double kept;
        const char* shown;
    };
    const Case cases[] = {
        {"1e308", "Nghìn", 0.0, "0"},
        {"99999999999999999999", "Chục", 0.0, "0"},
        {"9000000000000000", "Chục", 0.0, "0"},                  // 9e19 đồng
        {"9000000000000000", "Nghìn", 9e15, "9000000000000000"}, // 9e18 đồng still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" ") + c.unit);
        TearDown();
        SetUp();
        storeDocument({{"savedHouses", {{{"name", "Nhà A"}, {"priceT", 5}, {"priceUnit", 0}}}}});
        open();
        openCard(kPickup);
        tapAdd(kPickup);
        fillAndChoose({"Nhà B", c.typed}, c.unit);
        EXPECT_EQ(stored(kPickup)[1]["priceT"], c.kept);
        EXPECT_EQ(rowTexts(kPickup).value(1), QString("Nhà B  •  %1 %2/tấn").arg(c.shown, c.unit));

        tapRowButton(kPickup, 0, "settings.houseRow.edit");
        fillAndChoose({c.typed}, c.unit);
        EXPECT_EQ(stored(kPickup)[0]["priceT"], c.kept);
        tapRowButton(kPickup, 0, "settings.houseRow.edit");
        EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{c.shown});
    }
}

TEST_F(SettingsHousesTest, AStoredPriceThatCannotBeKeptShowsAsZeroInTheRowAndTheEditForm)
{
    // Written by an earlier version or another device: the invoices price these houses at 0.
    storeDocument({{"savedHouses",
                    {{{"name", "Nhà A"}, {"priceT", 1e20}, {"priceUnit", 1}},
                     {{"name", "Nhà B"}, {"priceT", 1e308}, {"priceUnit", 7}},
                     {{"name", "Nhà C"}, {"priceT", 12.5}, {"priceUnit", 3}}}}});
    open();
    openCard(kPickup);
    EXPECT_EQ(rowTexts(kPickup),
              (QStringList{"Nhà A  •  0 Chục/tấn", "Nhà B  •  0 Nghìn/tấn", "Nhà C  •  12,5 Triệu/tấn"}));
    for (int row = 0; row < 3; ++row) {
        tapRowButton(kPickup, row, "settings.houseRow.edit");
        EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{row == 2 ? "12,5" : "0"}) << row;
        ASSERT_TRUE(Presenter::shared().answer("Huỷ"));
    }
}

TEST_F(SettingsHousesTest, ALongNameOrPriceWrapsInsideThePage)
{
    const std::string unbroken(120, '9');
    storeDocument({{"savedHouses",
                    {{{"name", "Xưởng" + unbroken}, {"priceT", 1}, {"priceUnit", 0}},
                     {{"name", "Nhà máy lớn"}, {"priceT", 9e15}, {"priceUnit", 0}}}}});
    open();
    openCard(kPickup);
    const QWidget* page = settings->scrollView()->widget();
    EXPECT_LE(page->width(), settings->scrollView()->viewport()->width());
    // Every card and the row's buttons stay inside the window.
    for (QWidget* card : page->findChildren<QWidget*>(QRegularExpression("^settings\\.[a-zA-Z]+Card$")))
        EXPECT_LE(card->mapTo(nav.get(), QPoint(card->width(), 0)).x(), nav->width() - 16)
            << card->objectName().toStdString();
    for (QWidget* row : rows(kPickup)) {
        QWidget* remove = ui_test::named<QWidget>(row, "settings.houseRow.delete");
        EXPECT_LE(remove->mapTo(nav.get(), QPoint(remove->width(), 0)).x(), nav->width() - 16);
    }
    // The long name is laid out over lines that all fit the label.
    auto* label = ui_test::named<QLabel>(rows(kPickup)[0], "settings.houseRow.text");
    EXPECT_GE(label->height(), 3 * label->fontMetrics().lineSpacing());
    tapRowButton(kPickup, 0, "settings.houseRow.delete");
    EXPECT_EQ(presentedTitle(), "Xoá nhà đã lưu?");
}

TEST_F(SettingsHousesTest, DeletingRemovesEveryMatchAndLeavesInvoicesAlone)
{
    storeDocument({{"invoices", {{{"id", "I"}, {"sections", {{"muncua", {{{"name", "Nhà A"}}}}}}}}},
                   {"savedSellHouses", {{{"name", "Nhà A"}}}},
                   {"savedHouses", {{{"name", "Nhà A"}}, {{"name", "B"}}, {{"name", " nha a "}}}}});
    open();
    openCard(kPickup);
    tapRowButton(kPickup, 0, "settings.houseRow.delete");
    EXPECT_EQ(presentedTitle(), "Xoá nhà đã lưu?");
    EXPECT_EQ(Presenter::shared().top()->actionTitles(), (QStringList{"Xoá", "Huỷ"}));
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    EXPECT_EQ(stored(kPickup), (Json{{{"name", "B"}}}));
    EXPECT_EQ(rowTexts(kPickup), QStringList{"B  •  0 Nghìn/tấn"});
    EXPECT_EQ(stored(kSell).size(), 1u);
    EXPECT_EQ(BVStore::loadInvoices()[0]["sections"]["muncua"][0]["name"], "Nhà A");

    openCard(kSell);
    tapRowButton(kSell, 0, "settings.houseRow.delete");
    EXPECT_EQ(presentedTitle(), "Xoá nhà bán đã lưu?");
    EXPECT_EQ(presentedMessage(),
              "Xoá \"Nhà A\" khỏi danh sách nhà bán đã lưu? Các phiếu Thu – Lãi cũ không bị ảnh hưởng.");
}

TEST_F(SettingsHousesTest, AFailedWriteIsToldAndTheFormComesBackWithItsTexts)
{
    storeDocument({{"savedHouses", {{{"name", "Nhà A"}, {"priceT", 5}}}}});
    open();
    openCard(kPickup);

    tapRowButton(kPickup, 0, "settings.houseRow.edit");
    breakDocumentsFolder();
    fillAndChoose({"7"}, "Trăm");
    EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
    EXPECT_TRUE(presentedMessage().startsWith("Không ghi được dữ liệu vào máy: "));
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(presentedTitle(), "Sửa giá nhà đã lưu");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{"7"});
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));

    repairDocumentsFolder();
    tapAdd(kPickup);
    breakDocumentsFolder();
    fillAndChoose({"Nhà Mới", "12,5"}, "Chục");
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(presentedTitle(), "Thêm nhà mới");
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), (QStringList{"Nhà Mới", "12,5"}));
    ASSERT_TRUE(Presenter::shared().answer("Huỷ"));

    repairDocumentsFolder();
    BVDrive::shared().notifyStatus();
    loop().runPending();
    tapRowButton(kPickup, 0, "settings.houseRow.delete");
    breakDocumentsFolder();
    ASSERT_TRUE(Presenter::shared().answer("Xoá"));
    EXPECT_EQ(presentedTitle(), "Chưa lưu được thay đổi");
    repairDocumentsFolder();
    EXPECT_EQ(stored(kPickup), (Json{{{"name", "Nhà A"}, {"priceT", 5}}}));
}

} // namespace

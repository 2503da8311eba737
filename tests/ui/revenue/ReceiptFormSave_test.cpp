// Saving and deleting receipts: the tonnage and amount checks, the selling-house suggestions and
// prompts, the delete alert, and writes that fail or are refused on a read-only device.
#include "ReceiptFormFixture.h"

#include "NotificationCenter.h"
#include "SegmentedControl.h"

#include <QPushButton>

namespace {

using ReceiptSave = ReceiptFormTest;

// Lists the captions of the suggestion buttons the user could see, in child order; the tests
// compare whole lists, so that order counts.
QStringList suggestionTitles(QWidget* form)
{
    QStringList titles;
    // isVisibleTo(form) asks whether the button would show whenever the form does, so buttons
    // hidden by the filter are left out even if the form itself is not on screen.
    for (auto* button : form->findChildren<QPushButton*>("receipt.houseSuggestion"))
        if (button->isVisibleTo(form)) titles << button->text();
    return titles;
}

// An empty field, a zero and text that is no number all end in the same alert. Each pass opens a
// new form, so one case leaves no text for the next.
TEST_F(ReceiptSave, WithoutATonnageNothingIsWritten)
{
    for (const char* tons : {"", "0", "abc"}) {
        SCOPED_TRACE(tons);
        open();
        typeInto("receipt.tons", tons);
        save();
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->title(), "Chưa nhập số tấn");
        EXPECT_EQ(top()->message(), "Nhập mã cân trên phiếu (tổng số kg) để tính doanh thu.");
        EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
        answer("OK");
        EXPECT_TRUE(formOpen());
        // The refused text stays as typed, so the user can correct it instead of starting over.
        EXPECT_EQ(w<TextField>("receipt.tons")->text(), tons);
        // The test stores nothing beforehand, so a missing file shows that no write took place at
        // all, which an empty list of receipts would not.
        EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));
    }
}

TEST_F(ReceiptSave, ANewReceiptIsStoredWholeAndTheFormCloses)
{
    // The clock is set before the form opens, so the stored "ts" can be compared exactly.
    loop().setNow(1700000000);
    BVRevenueFormVC& f = open();
    // The id is read while the form is open, because a successful save closes it and the reference
    // should not be used after that.
    const std::string id = f.recordId();
    // The T splits tonnes from kilograms: 10T684 is 10 t and 684 kg, stored as 10.684.
    typeInto("receipt.tons", "10T684");
    typeInto("receipt.note", "  sáng ");
    tapOn(manualField());
    // The comma is the decimal mark, so "2,5" is stored as the number 2.5. The unit is left as the
    // form opened it, 0 in the expected record.
    ui_test::type(manualField(), "2,5");
    save();
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(formOpen());
    const Json revenues = BVStore::loadRevenues();
    ASSERT_EQ(revenues.size(), 1u);
    // The price of 10 in unit 2 was not typed: it is what the form starts with. The note keeps its
    // outer spaces, and an untouched house field is stored as an empty string, not null.
    Json expected = {
        {"id", id},           {"ts", 1700000000.0},         {"tonsSold", 10.684},        {"salePriceT", 10.0},
        {"salePriceUnit", 2}, {"linkedInvoiceId", nullptr}, {"chiLines", Json::array()}, {"chiManualT", 2.5},
        {"chiManualUnit", 0}, {"imageFile", nullptr},       {"note", "  sáng "},         {"houseName", ""}};
    // Adds the keys the store works out itself, so the next line can compare the whole record. A
    // key too many or too few in the stored receipt fails the test as well as a wrong value.
    BVStore::recomputeRevenue(expected);
    EXPECT_EQ(revenues[0], expected);
}

// The figures shown while typing are the ones stored; an amount too large to keep is refused
// instead of being stored as 0.
TEST_F(ReceiptSave, TheFiguresShownAreStoredAndAnAmountTooLargeIsRefused)
{
    // Unit 0 counts in thousands and is what the manual cost starts with here, so "-5" further
    // down means -5.000 đ.
    BVStore::setDefaultPriceUnit(0);
    open();
    auto* price = w<BVPriceInputView>("receipt.price");
    auto* manual = w<BVPriceInputView>("receipt.chiManual");
    typeInto("receipt.tons", "1000");
    // Segment 3 is the million unit: a price of 2 reads as 2.000.000 đ below.
    tapOn(price->unitSeg(), price->unitSeg()->segmentRect(3).center());
    ASSERT_EQ(price->unit(), 3);
    ui_test::clearField(priceField());
    // 1e308 still fits a double, but times 1,000,000 it overflows to infinity. The hint and the
    // revenue show 0 for it, so the screen alone would not tell the user that the amount cannot be
    // kept.
    ui_test::type(priceField(), "1e308");
    EXPECT_EQ(price->hintLabel()->text(), "= 0 đ");
    EXPECT_EQ(text("receipt.revenue"), "Doanh thu: " + money(0));
    EXPECT_EQ(text("receipt.sumRevenue"), money(0));
    save();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Doanh thu quá lớn");
    EXPECT_EQ(top()->message(),
              "Doanh thu (số tấn × giá bán) vượt quá số tiền app lưu được. Kiểm tra lại số tấn và giá bán.");
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
    answer("OK");
    EXPECT_TRUE(formOpen());
    EXPECT_EQ(priceField()->text(), "1e308");
    EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));

    // The price is made valid first, so that the next refusal can come from the cost alone.
    ui_test::clearField(priceField());
    ui_test::type(priceField(), "2");
    EXPECT_EQ(price->hintLabel()->text(), "= 2.000.000 đ");
    tapOn(manualField());
    // Twenty nines in thousands are about 1e23 đ. That is still a finite double, so a check for
    // infinity alone would let it through, yet it must be refused too.
    ui_test::type(manualField(), "99999999999999999999");
    EXPECT_EQ(manual->hintLabel()->text(), "= 0 đ");
    EXPECT_EQ(text("receipt.sumChi"), money(0));
    save();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Tổng chi quá lớn");
    EXPECT_EQ(top()->message(), "Tổng chi vượt quá số tiền app lưu được. Kiểm tra lại chi phí của chuyến.");
    answer("OK");
    EXPECT_TRUE(formOpen());
    EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));

    // 2,500,000 kg are kept as 2.5 t (a whole 2,000 t or more is read as kilograms): the hint and
    // the revenue show that before the save.
    ui_test::clearField(manualField());
    // A negative cost is accepted and raises the profit: 2.5 t × 2.000.000 đ is 5.000.000 đ, less
    // -5.000 đ gives 5.005.000 đ.
    ui_test::type(manualField(), "-5");
    EXPECT_EQ(manual->hintLabel()->text(), "= -5.000 đ");
    ui_test::clearField(w<TextField>("receipt.tons"));
    ui_test::type(w<TextField>("receipt.tons"), "2500000");
    EXPECT_EQ(text("receipt.tonsHint"), "= 2,5 tấn");
    // The three labels are copied before the save, because the form that holds them closes on
    // success. The stored numbers are then run through money() and must give the same texts.
    const QString revenue = text("receipt.sumRevenue");
    const QString chi = text("receipt.sumChi");
    const QString profit = text("receipt.sumProfit");
    EXPECT_EQ(revenue, money(5000000));
    EXPECT_EQ(chi, money(-5000));
    EXPECT_EQ(profit, money(5005000));
    save();
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(formOpen());
    const Json revenues = BVStore::loadRevenues();
    ASSERT_EQ(revenues.size(), 1u);
    EXPECT_EQ(revenues[0]["tonsSold"], 2.5);
    EXPECT_EQ(money(revenues[0]["revenue"].get<double>()), revenue);
    EXPECT_EQ(money(revenues[0]["chi"].get<double>()), chi);
    EXPECT_EQ(money(revenues[0]["profit"].get<double>()), profit);
}

// Whatever the user answers, the receipt is stored and the form closes; the answers decide only
// whether the house is remembered, and at what price and unit.
TEST_F(ReceiptSave, ANewSellingHouseIsOfferedAndEveryAnswerSavesTheReceipt)
{
    struct Case {
        const char* name;
        // The titles are tapped in this order: the first answers the alert, and a second, if there
        // is one, answers the unit sheet that follows "Lưu".
        std::vector<QString> answers; // with the price typed before "Lưu"
        QString price;
        // The unit stored is the choice's place in the sheet counted from 0, so "Trăm" gives 2 and
        // "Triệu" gives 3. An empty price is stored as 0.0.
        Json house; // null: none stored
    };
    const std::vector<Case> cases = {
        {"skip", {"Bỏ qua"}, "", Json()},
        {"empty price in Trăm",
         {"Lưu", "Trăm"},
         "",
         Json{{"name", "Nhà Mới"}, {"priceT", 0.0}, {"priceUnit", 2}}},
        {"typed price in Triệu",
         {"Lưu", "Triệu"},
         "1,25",
         Json{{"name", "Nhà Mới"}, {"priceT", 1.25}, {"priceUnit", 3}}},
        {"cancelled unit", {"Lưu", "Huỷ"}, "9", Json()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied for each case. A house kept by the case before would be known by
        // now and raise no question, and an old receipt would upset the count.
        ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
        ASSERT_TRUE(BVStore::saveSavedSellHouses(Json::array()));
        open();
        typeInto("receipt.tons", "5000");
        // The outer spaces are there to be trimmed: the question, the receipt and the saved house
        // all have "Nhà Mới".
        typeInto("receipt.house", "  Nhà Mới ");
        save();
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->title(), "Lưu tên nhà bán này?");
        EXPECT_EQ(top()->message(),
                  "Tên nhà bán mới: Nhà Mới\nNhập giá bán mỗi tấn để lưu (dùng cho phiếu Thu – Lãi):");
        EXPECT_EQ(top()->fieldPlaceholders(), QStringList{"Giá bán mỗi tấn"});
        EXPECT_EQ(top()->actionTitles(), (QStringList{"Lưu", "Bỏ qua"}));
        EXPECT_TRUE(BVStore::loadRevenues().empty()) << "stored only once the question is settled";
        // The price goes in before the first answer, since "Lưu" closes the alert that holds the
        // field.
        Presenter::shared().setFieldText(0, c.price);
        for (const QString& title : c.answers) {
            // A title that is not one of the alert's two buttons belongs to the unit sheet, so the
            // sheet is checked here before it is answered.
            if (title != "Lưu" && title != "Bỏ qua") {
                ASSERT_NE(top(), nullptr);
                EXPECT_EQ(top()->kind(), Presentation::Kind::ActionSheet);
                EXPECT_EQ(top()->title(), "Đơn vị giá");
                EXPECT_EQ(top()->message(), "Chọn đơn vị cho giá bán mỗi tấn vừa nhập:");
                EXPECT_EQ(top()->actionTitles(), (QStringList{"Nghìn", "Chục", "Trăm", "Triệu", "Huỷ"}));
            }
            answer(title);
        }
        EXPECT_EQ(top(), nullptr);
        EXPECT_FALSE(formOpen());
        ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
        EXPECT_EQ(BVStore::loadRevenues()[0]["houseName"], "Nhà Mới");
        const Json houses = BVStore::loadSavedSellHouses();
        // Skipping the question and cancelling the unit come to the same: the receipt is stored
        // and no house is, even with the 9 already typed.
        if (c.house.is_null()) {
            EXPECT_TRUE(houses.empty());
        } else {
            ASSERT_EQ(houses.size(), 1u);
            EXPECT_EQ(houses[0], c.house);
        }
    }
}

TEST_F(ReceiptSave, AKnownOrBlankHouseAsksNothing)
{
    ASSERT_TRUE(BVStore::upsertSavedSellHouse({{"name", "Nhà A"}, {"priceT", 1}, {"priceUnit", 0}}));
    // "nha a" matches the saved "Nhà A" because case and accents are ignored, and a name of spaces
    // alone counts as no house.
    for (const char* house : {"nha a", "   "}) {
        SCOPED_TRACE(house);
        ASSERT_TRUE(BVStore::saveRevenues(Json::array()));
        open();
        typeInto("receipt.tons", "5000");
        typeInto("receipt.house", house);
        save();
        EXPECT_EQ(top(), nullptr);
        EXPECT_FALSE(formOpen());
        ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
        // A match does not rewrite what was typed: the receipt keeps "nha a", not the saved
        // spelling. The blank name is stored as an empty string.
        EXPECT_EQ(BVStore::loadRevenues()[0]["houseName"], std::string(house) == "   " ? "" : house);
    }
}

TEST_F(ReceiptSave, SavedHousesDropDownUnderTheField)
{
    Json houses = Json::array();
    // Seven houses, one more than the list shows for an empty field, so the seventh, "Anh Bảy",
    // must be missing there. Several names contain "anh" with or without accents, for the filter
    // below.
    for (const char* name : {"Nhà Anh Tư", "Bà Năm", "Chú Ba", "Cô Sáu", "Xưởng Đức", "Nhà Ánh", "Anh Bảy"})
        houses.push_back({{"name", name}, {"priceT", 9}, {"priceUnit", 2}});
    ASSERT_TRUE(BVStore::saveSavedSellHouses(houses));
    open();
    EXPECT_FALSE(shown("receipt.houseSuggestions"));
    TextField* house = w<TextField>("receipt.house");
    beginEditing(house);
    EXPECT_TRUE(shown("receipt.houseSuggestions"));
    EXPECT_EQ(suggestionTitles(form),
              (QStringList{"Nhà Anh Tư", "Bà Năm", "Chú Ba", "Cô Sáu", "Xưởng Đức", "Nhà Ánh"}));
    // The filter ignores accents and matches inside a name, and it searches all the saved houses:
    // "Anh Bảy" turns up now although the unfiltered list left it out.
    ui_test::type(w<TextField>("receipt.house"), "anh");
    ui_test::settle();
    EXPECT_EQ(suggestionTitles(form), (QStringList{"Nhà Anh Tư", "Nhà Ánh", "Anh Bảy"}));
    // Typing adds to the text, so the field now reads "anhzz". No house matches, and the list is
    // hidden rather than left open and empty.
    ui_test::type(w<TextField>("receipt.house"), "zz");
    EXPECT_FALSE(shown("receipt.houseSuggestions"));

    // A tap on a suggestion fills only the name.
    ui_test::clearField(w<TextField>("receipt.house"));
    ui_test::type(w<TextField>("receipt.house"), "chu");
    // Turns the starting price of 10 into 100, which is neither the default nor the saved 9. If a
    // tap on the suggestion also filled in the price, the check below would see it.
    ui_test::type(priceField(), "0");
    ui_test::settle();
    ASSERT_EQ(suggestionTitles(form), QStringList{"Chú Ba"});
    tapOn(ui_test::buttonTitled(w("receipt.houseSuggestions"), "Chú Ba"));
    EXPECT_EQ(w<TextField>("receipt.house")->text(), "Chú Ba");
    EXPECT_FALSE(shown("receipt.houseSuggestions"));
    EXPECT_EQ(priceField()->text(), "100");

    // Leaving the field hides the list a moment later.
    beginEditing(house);
    EXPECT_TRUE(shown("receipt.houseSuggestions"));
    endEditing(house);
    EXPECT_TRUE(shown("receipt.houseSuggestions"));
    // The hide runs on a timer of the main loop, so the test moves the loop's time forward instead
    // of waiting.
    loop().advance(0.2);
    EXPECT_FALSE(shown("receipt.houseSuggestions"));
}

// Esc closes the house list, then ends the editing, and only then leaves the form (dropping it).
TEST_F(ReceiptSave, EscClosesTheHouseListAndTheEditingBeforeItLeaves)
{
    // The list needs at least one saved house, or there would be nothing for the first Esc to
    // close.
    ASSERT_TRUE(BVStore::saveSavedSellHouses(
        Json::array({{{"name", "Nhà Anh Tư"}, {"priceT", 9}, {"priceUnit", 2}}})));
    open();
    typeInto("receipt.tons", "11315");
    const QString revenue = text("receipt.revenue");
    TextField* house = w<TextField>("receipt.house");
    beginEditing(house);
    ASSERT_TRUE(shown("receipt.houseSuggestions"));

    // The first Esc is used up by the list: the form stays and the field keeps its focus, so
    // typing can go on.
    ui_test::pressKey(house, Qt::Key_Escape);
    EXPECT_FALSE(shown("receipt.houseSuggestions"));
    ASSERT_TRUE(formOpen());
    EXPECT_TRUE(house->hasFocus());
    EXPECT_EQ(w<TextField>("receipt.tons")->text(), "11315");

    ui_test::pressKey(house, Qt::Key_Escape);
    ASSERT_TRUE(formOpen());
    EXPECT_FALSE(house->hasFocus());
    // Runs past the delayed hide that the end of editing sets off, to show that it neither brings
    // the list back nor touches the figures.
    loop().advance(0.2);
    EXPECT_FALSE(shown("receipt.houseSuggestions"));
    EXPECT_EQ(w<TextField>("receipt.tons")->text(), "11315");
    EXPECT_EQ(text("receipt.revenue"), revenue);

    // The field has lost its focus by now, so this Esc is sent to the window.
    ui_test::pressKey(nav->window(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_FALSE(formOpen());
    EXPECT_TRUE(BVStore::loadRevenues().empty()) << "leaving writes nothing";
}

TEST_F(ReceiptSave, DeletingAsksThenRemovesTheReceiptAndItsPhotoFile)
{
    // R2 is stored next to it to show that a delete takes out the one receipt and leaves the
    // others.
    const Json record = {{"id", "R1"}, {"tonsSold", 2.0}, {"imageFile", "R1.jpg"}, {"imageDriveId", "D1"}};
    ASSERT_TRUE(BVStore::saveRevenues({record, {{"id", "R2"}, {"tonsSold", 1.0}}}));
    // The photo has to exist on disk, or its absence after the delete would prove nothing.
    writeText(photoPath("R1.jpg"), "jpeg");
    open(record);
    tapNamed("receipt.delete");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Xoá phiếu thu này?");
    EXPECT_EQ(top()->message(), "Phiếu thu và ảnh đính kèm (trên máy này) sẽ bị xoá.");
    EXPECT_EQ(top()->actionTitles(), (QStringList{"Huỷ", "Xoá"}));
    EXPECT_EQ(top()->actionRole("Xoá"), ActionRole::Destructive);
    // "Huỷ" must leave both receipts in the store and the form open, ready for the second attempt.
    answer("Huỷ");
    EXPECT_TRUE(formOpen());
    EXPECT_EQ(BVStore::loadRevenues().size(), 2u);

    tapNamed("receipt.delete");
    answer("Xoá");
    EXPECT_FALSE(formOpen());
    ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
    EXPECT_EQ(BVStore::loadRevenues()[0]["id"], "R2");
    EXPECT_FALSE(fileExists(photoPath("R1.jpg")));
}

TEST_F(ReceiptSave, AFailedWriteKeepsTheFormAndItsInput)
{
    const Json record = {{"id", "R1"}, {"tonsSold", 2.0}, {"note", "cũ"}};
    ASSERT_TRUE(BVStore::upsertRevenue(record));
    // The raw file contents are kept, so the later comparison catches any change on disk and not
    // just a changed receipt.
    const std::string before = BVStore::syncFileData();
    open(record);
    // Typing adds to the note already there: "cũ" becomes "cũ mới".
    typeInto("receipt.note", " mới");
    // Writes fail from the first byte on until this is reset, so it covers the save and the delete
    // that follows.
    setWriteFailureForTesting(0);
    save();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được phiếu thu");
    // Without this check an empty error text would still satisfy the message comparison on the
    // next line.
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_EQ(top()->message(), "Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()));
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
    answer("OK");
    EXPECT_TRUE(formOpen());
    EXPECT_EQ(w<TextField>("receipt.note")->text(), "cũ mới");

    tapNamed("receipt.delete");
    answer("Xoá");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được thay đổi");
    EXPECT_EQ(top()->message(), "Không ghi được dữ liệu vào máy: " + qs(BVStore::lastWriteError()));
    answer("OK");
    EXPECT_TRUE(formOpen());
    setWriteFailureForTesting(std::nullopt);
    EXPECT_EQ(BVStore::syncFileData(), before);

    // Once the disk takes it, the same input saves.
    save();
    EXPECT_FALSE(formOpen());
    EXPECT_EQ(BVStore::loadRevenues()[0]["note"], "cũ mới");
}

TEST_F(ReceiptSave, ADeviceMadeReadOnlyWhileTheFormIsOpenWritesNothing)
{
    const QString kReadOnly = "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này";
    const Json record = {{"id", "R1"}, {"tonsSold", 2.0}};
    ASSERT_TRUE(BVStore::upsertRevenue(record));
    const std::string before = BVStore::syncFileData();
    open(record);
    typeInto("receipt.note", "x");
    // The role changes after the form has opened for editing, so its controls still work and the
    // refusal has to come when the save is tried.
    BVDrive::shared().setExternalReadOnly(true);
    save();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được phiếu thu");
    EXPECT_EQ(top()->message(), kReadOnly);
    answer("OK");
    // Refused before the question, and again when the question was open as the role went.
    tapNamed("receipt.delete");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được thay đổi");
    EXPECT_EQ(top()->message(), kReadOnly);
    answer("OK");
    // Editing is allowed again just long enough to open the delete question, then taken away
    // before the answer. A check made only before asking would miss this.
    BVDrive::shared().setExternalReadOnly(false);
    tapNamed("receipt.delete");
    BVDrive::shared().setExternalReadOnly(true);
    answer("Xoá");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được thay đổi");
    EXPECT_EQ(top()->message(), kReadOnly);
    answer("OK");
    EXPECT_TRUE(formOpen());
    EXPECT_EQ(BVStore::syncFileData(), before);

    // Made read-only while the new-house question is open: the answer stores nothing either.
    BVDrive::shared().setExternalReadOnly(false);
    typeInto("receipt.house", "Nhà Mới");
    save();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Lưu tên nhà bán này?");
    BVDrive::shared().setExternalReadOnly(true);
    // "Bỏ qua" normally stores the receipt without the house, so the role has to be checked again
    // once the question is answered.
    answer("Bỏ qua");
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được phiếu thu");
    answer("OK");
    EXPECT_TRUE(formOpen());
    EXPECT_EQ(BVStore::syncFileData(), before);
}

// The store answers a save on the main loop once the disk holds the receipt. Until then another tap
// on save or delete does nothing: one write, one answer, and the form closes once, on it.
TEST_F(ReceiptSave, WhileTheDiskTakesTheReceiptAnotherTapDoesNothing)
{
    struct Case {
        const char* what;
        Json record; // null: a new receipt
        // Nullopt lets the write succeed and 0 makes it fail at the first byte. The tests below
        // ask whether there is a value, so 0 counts as a failure and not as false.
        std::optional<std::size_t> failAfterBytes;
    };
    const Case cases[] = {
        {"a new receipt", Json(), std::nullopt},
        {"a stored receipt", Json{{"id", "R1"}, {"tonsSold", 2.0}}, std::nullopt},
        {"a write that fails", Json{{"id", "R1"}, {"tonsSold", 2.0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored receipt goes in before the write failure is set up, and the observer is added
        // later still, so neither is affected by this write.
        ASSERT_TRUE(BVStore::saveRevenues(c.record.is_null() ? Json::array() : Json::array({c.record})));
        const std::string id = open(c.record).recordId();
        ViewController* below = nav->rootViewController();
        // An edited receipt opens with its tonnage filled in, and typing would add to it.
        ui_test::clearField(w<TextField>("receipt.tons"));
        typeInto("receipt.tons", "5000");
        int changes = 0;
        // The observer holds a reference to the local counter, so it must be removed before the
        // pass ends.
        NotificationCenter::shared().addObserver(this, BVStoreDidChangeNotification,
                                                 [&](const std::string&) { ++changes; });
        setWriteFailureForTesting(c.failAfterBytes);
        tapNamed("receipt.save");
        EXPECT_TRUE(formOpen()) << "closed before the disk answered";
        EXPECT_EQ(top(), nullptr);
        tapNamed("receipt.save");
        // A new receipt has no delete button, so this tap is made only when editing.
        if (!c.record.is_null()) tapNamed("receipt.delete");
        EXPECT_EQ(top(), nullptr);
        // Lets the store's answer through. Until here the form had to stay open with nothing
        // shown.
        awaitSave();
        loop().runPending(); // a second answer, were one on its way
        setWriteFailureForTesting(std::nullopt);
        NotificationCenter::shared().removeObserver(this);

        const Json stored = BVStore::loadRevenues();
        // A new receipt whose write fails would leave 0 receipts. None of the three cases is that,
        // so the count is 1 in each.
        ASSERT_EQ(stored.size(), 1u - (c.record.is_null() && c.failAfterBytes ? 1u : 0u));
        if (!c.failAfterBytes) {
            // One change notice stands for one write: a second tap that got through would have
            // made it 2.
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(stored[0]["id"], id);
            EXPECT_EQ(stored[0]["tonsSold"], 5.0);
            EXPECT_EQ(top(), nullptr);
            EXPECT_EQ(nav->topViewController(), below);
        } else {
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(stored[0]["tonsSold"], 2.0);
            // A single alert, so the ignored taps have not queued an error or a delete question of
            // their own.
            EXPECT_EQ(Presenter::shared().count(), 1);
            ASSERT_NE(top(), nullptr);
            EXPECT_EQ(top()->title(), "Chưa lưu được phiếu thu");
            answer("OK");
            EXPECT_TRUE(formOpen());
            EXPECT_EQ(w<TextField>("receipt.tons")->text(), "5000");
        }
    }
}

TEST_F(ReceiptSave, TheNewHouseQuestionHasBoQuaOnTheLeftAsEveryTwoButtonAlert)
{
    open();
    typeInto("receipt.tons", "5000");
    typeInto("receipt.house", "Nhà Mới");
    save();
    ASSERT_NE(top(), nullptr);
    ASSERT_EQ(top()->title(), "Lưu tên nhà bán này?");
    // Both buttons are measured in the overlay's coordinates, so their positions compare whatever
    // widgets they sit in.
    QWidget* overlay = top()->overlay();
    QAbstractButton* skip = ui_test::buttonTitled(overlay, "Bỏ qua");
    QAbstractButton* keep = ui_test::buttonTitled(overlay, "Lưu");
    ASSERT_TRUE(skip && keep);
    EXPECT_EQ(skip->mapTo(overlay, QPoint()).y(), keep->mapTo(overlay, QPoint()).y());
    // The alert lists its actions as "Lưu", "Bỏ qua", so the order on screen is not simply the
    // order given.
    EXPECT_LT(skip->mapTo(overlay, QPoint()).x(), keep->mapTo(overlay, QPoint()).x());
    // The delete question, cancel first as given, looks the same.
    answer("Bỏ qua");
    ASSERT_EQ(BVStore::loadRevenues().size(), 1u);
    // The receipt just saved is opened again because only a stored receipt has a delete button.
    open(BVStore::loadRevenues()[0]);
    tapNamed("receipt.delete");
    ASSERT_NE(top(), nullptr);
    QAbstractButton* cancel = ui_test::buttonTitled(top()->overlay(), "Huỷ");
    QAbstractButton* remove = ui_test::buttonTitled(top()->overlay(), "Xoá");
    ASSERT_TRUE(cancel && remove);
    EXPECT_LT(cancel->mapTo(top()->overlay(), QPoint()).x(), remove->mapTo(top()->overlay(), QPoint()).x());
    answer("Huỷ");
}

} // namespace

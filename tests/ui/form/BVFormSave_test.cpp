// Saving the form: the checks and their alerts, the new-house prompts, tare entries, the store
// write and the saved alert, a write that fails, editing a saved invoice, and resetting.
#include "BVFormFixture.h"

#include "BVDrive.h"
#include "Dates.h"
#include "Files.h"
#include "NotificationCenter.h"
#include "Switch.h"

#include <filesystem>

namespace {

// The houses typed in the rows, those saved before, and the names the save then asks about.
struct HousePromptCase {
    const char* what;
    std::vector<QString> names;
    std::vector<const char*> saved;
    QStringList prompted;
};

class Save : public FormTest {
  protected:
    // Saves a form with each case's rows, answers "Bỏ qua" to every prompt, and checks the prompts.
    void expectOnePromptPerNewHouse(const std::vector<HousePromptCase>& cases);
    // A person ends the typing with "Xong" first: its bar stands over the bottom of the form, where
    // the save button is. Then the loop runs until the tap's question or answer shows.
    void tapSave(QWidget* form)
    {
        ui_test::tapDone(form);
        ui_test::tap(ui_test::named<QPushButton>(form, "form.save"));
        awaitPresented();
    }
};

// A loading-house row of "Nhà Tư" weighed with its tare, at 200 a tonne.
void typeWeighedRow(BVMuncuaRowView* row, const char* gross, const char* tare)
{
    ui_test::type(row->nameField(), "Nhà Tư");
    ui_test::tap(row->biSwitch());
    ui_test::type(row->grossField(), gross);
    ui_test::type(row->tareField(), tare);
    ui_test::type(row->priceInput()->field(), "200");
}

TEST_F(Save, WithoutACostRowNothingIsWritten)
{
    BVFormVC& f = open();
    ui_test::tap(house()->deleteButton());
    ui_test::settle();
    tapSave(&f);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(top()->title(), "Chưa có dữ liệu");
    EXPECT_EQ(top()->message(), "Hãy thêm ít nhất một dòng chi phí trước khi lưu.");
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
    EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));
}

TEST_F(Save, AnEmptyRowCountsAndANewInvoiceIsStoredThenTheFormStartsOver)
{
    BVFormVC& f = open();
    typeInto("form.note", "chuyến sáng");
    const double ts = f.selectedDate();
    tapSave(&f);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Đã lưu hoá đơn");
    EXPECT_EQ(top()->message(), "Hoá đơn mới đã được lưu vào lịch sử.\nTổng tiền: " + money(0));
    EXPECT_EQ(top()->actionTitles(), (QStringList{"Chia sẻ PDF ngay", "Xong"}));
    EXPECT_FALSE(f.hasUnsavedEdits());

    const Json invoices = BVStore::loadInvoices();
    ASSERT_EQ(invoices.size(), 1u);
    const Json& stored = invoices[0];
    EXPECT_EQ(stored["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(stored["ts"], ts);
    EXPECT_EQ(stored["note"], "chuyến sáng");
    EXPECT_EQ(stored["sections"]["muncua"].size(), 1u);
    // Stored computed, as the store computes the same record.
    Json again = stored;
    BVStore::recomputeInvoice(again);
    EXPECT_EQ(again, stored);

    Presenter::shared().answer("Xong");
    EXPECT_FALSE(f.editingId().has_value());
    EXPECT_EQ(f.title(), "Kavoli");
    EXPECT_EQ(w<TextField>("form.note")->text(), "");
    EXPECT_EQ(f.rowsOfSection("muncua").size(), 1u);

    // A second new invoice gets an id of its own.
    tapSave(&f);
    closeSavedAlert();
    const Json both = BVStore::loadInvoices();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0]["id"], both[1]["id"]);
}

// Every price hint and amount on the form is the one the invoice is stored with: a price typed
// in exponent notation, a machine-pushing price beyond what any money text shows (kept as 0) and a
// negative sale price (which sells nothing).
TEST_F(Save, TheFiguresShownAreTheOnesStored)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "1e2");
    EXPECT_EQ(house()->priceInput()->hintLabel()->text(), "= 100.000 đ");
    EXPECT_EQ(house()->amountLabel()->text(), money(1068400));
    tapAdd("congdaymay");
    BVSimpleRowView* pushing = simple("congdaymay");
    ASSERT_NE(pushing, nullptr);
    ui_test::clearField(pushing->priceInput()->field());
    ui_test::type(pushing->priceInput()->field(), "99999999999999999999");
    EXPECT_EQ(pushing->priceInput()->hintLabel()->text(), "= 0 đ");
    EXPECT_EQ(pushing->amountLabel()->text(), money(0));
    auto* sale = w<BVPriceInputView>("form.salePrice");
    ui_test::clearField(sale->field());
    ui_test::type(sale->field(), "-5");
    EXPECT_EQ(sale->hintLabel()->text(), "= 0 đ");
    EXPECT_TRUE(hidden("form.saleResult"));
    EXPECT_EQ(text("form.totalValue"), money(1068400));

    tapSave(&f);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->message(), "Hoá đơn mới đã được lưu vào lịch sử.\nTổng tiền: " + money(1068400));
    closeSavedAlert();
    const Json invoices = BVStore::loadInvoices();
    ASSERT_EQ(invoices.size(), 1u);
    const Json& stored = invoices[0];
    EXPECT_EQ(money(stored["sections"]["muncua"][0]["amount"].get<double>()), money(1068400));
    const Json& row = stored["sections"]["congdaymay"][0];
    EXPECT_EQ(row["priceT"], 1e20);
    EXPECT_EQ(row["price"], 0.0);
    EXPECT_EQ(row["amount"], 0.0);
    EXPECT_EQ(stored["salePriceT"], -5.0);
    EXPECT_EQ(stored["salePrice"], 0);
    EXPECT_EQ(stored["revenue"], 0);
}

TEST_F(Save, NewHouseNameIsOfferedWithItsPriceThenTheInvoiceIsSaved)
{
    BVFormVC& f = open();
    fillHouse(house(), "  Nhà Ánh ", "10684", "250");
    tapSave(&f);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->kind(), Presentation::Kind::Alert);
    EXPECT_EQ(top()->title(), "Lưu tên nhà này?");
    EXPECT_EQ(top()->message(), "Tên nhà mới: Nhà Ánh\nGiá hiện tại: 250 [Nghìn]/tấn — sửa giá lưu nếu cần:");
    EXPECT_EQ(top()->fieldTexts(), QStringList{"250"});
    EXPECT_EQ(top()->actionTitles(), (QStringList{"Bỏ qua", "Lưu"}));
    EXPECT_EQ(top()->actionRole("Bỏ qua"), ActionRole::Cancel);
    EXPECT_TRUE(BVStore::loadInvoices().empty()) << "stored only after the last answer";

    Presenter::shared().setFieldText(0, "262,5");
    Presenter::shared().answer("Lưu");
    awaitPresented();
    EXPECT_EQ(BVStore::loadSavedHouses(),
              Json::parse(R"([{"name":"Nhà Ánh","priceT":262.5,"priceUnit":0}])"));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Đã lưu hoá đơn");
    EXPECT_EQ(top()->message(), "Hoá đơn mới đã được lưu vào lịch sử.\nTổng tiền: 2.671.000 đ (2Tr671k)");
    const Json invoices = BVStore::loadInvoices();
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0]["total"], 2671000.0);
    EXPECT_EQ(invoices[0]["sections"]["muncua"][0]["name"], "  Nhà Ánh ");
}

TEST_F(Save, ADeviceMadeReadOnlyWritesNeitherTheInvoiceNorItsNewHouse)
{
    BVFormVC& f = open();
    fillHouse(house(), "Nhà Ánh", "10684", "250");
    const auto refused = [this] {
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->title(), "Chưa lưu được hoá đơn");
        EXPECT_EQ(top()->message(), "Bạn đang ở chế độ xem — không có quyền chỉnh sửa dữ liệu này");
        Presenter::shared().answer("OK");
    };
    // Read-only before the tap, and while the new-house question is open.
    BVDrive::shared().setExternalReadOnly(true);
    tapSave(&f);
    refused();
    BVDrive::shared().setExternalReadOnly(false);
    tapSave(&f);
    ASSERT_EQ(top()->title(), "Lưu tên nhà này?");
    BVDrive::shared().setExternalReadOnly(true);
    Presenter::shared().answer("Lưu");
    refused();
    EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));
    EXPECT_TRUE(f.hasUnsavedEdits());
}

void Save::expectOnePromptPerNewHouse(const std::vector<HousePromptCase>& cases)
{
    for (const HousePromptCase& c : cases) {
        SCOPED_TRACE(c.what);
        BVStore::saveSavedHouses(Json::array());
        for (const char* name : c.saved)
            BVStore::upsertSavedHouse(Json{{"name", name}, {"priceT", 1}, {"priceUnit", 0}});
        BVFormVC& f = open();
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            if (i > 0) tapAdd("muncua");
            ui_test::type(house(i)->nameField(), c.names[i]);
        }
        const std::size_t before = BVStore::loadInvoices().size();
        tapSave(&f);
        QStringList prompted;
        while (top() && top()->title() == "Lưu tên nhà này?") {
            prompted << top()->message().section('\n', 0, 0).mid(QString("Tên nhà mới: ").size());
            ASSERT_TRUE(Presenter::shared().answer("Bỏ qua"));
        }
        EXPECT_EQ(prompted, c.prompted);
        closeSavedAlert();
        EXPECT_EQ(BVStore::loadInvoices().size(), before + 1);
        EXPECT_EQ(BVStore::loadSavedHouses().size(), c.saved.size()) << "skipped houses are not saved";
    }
}

TEST_F(Save, OnePromptPerNewHouseInRowOrder)
{
    expectOnePromptPerNewHouse({{"same house in other case and without marks",
                                 {"Nhà Ánh", "nha anh", "Bến Dầu"},
                                 {},
                                 {"Nhà Ánh", "Bến Dầu"}}});
}

TEST_F(Save, NoPromptForASavedHouseOrABlankName)
{
    expectOnePromptPerNewHouse({{"already saved", {"Hải Ánh", "Cầu Đỏ"}, {"hai anh"}, {"Cầu Đỏ"}},
                                {"blank names", {"   ", ""}, {}, {}}});
}

TEST_F(Save, InvalidTareStopsTheSaveAndAValidOneIsRecordedOnce)
{
    BVFormVC& f = open();
    BVMuncuaRowView* row = house();
    typeWeighedRow(row, "950", "950");
    tapSave(&f);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Bì chưa hợp lệ");
    EXPECT_EQ(top()->message(),
              "Có dòng Mùn cưa bật Bì nhưng mã cân chưa hợp lệ hoặc bì không nhỏ hơn lượng tổng. Sửa "
              "lại rồi lưu tiếp.");
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
    Presenter::shared().answer("OK");
    EXPECT_FALSE(std::filesystem::exists(BVStore::syncFilePath()));

    row_test::retype(row->tareField(), "120");
    const std::string biId = row->biId();
    const double ts = f.selectedDate();
    tapSave(&f);
    Presenter::shared().answer("Bỏ qua"); // the house name
    closeSavedAlert();
    const Json history = BVStore::loadBiHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["biId"], biId);
    EXPECT_EQ(history[0]["ts"], ts);
    EXPECT_EQ(history[0]["houseName"], "Nhà Tư");
    EXPECT_EQ(history[0]["invoiceNumber"], BVStore::invoiceNumberForDate(ts));
    EXPECT_EQ(history[0]["netTons"], 0.83);
    EXPECT_EQ(BVStore::loadInvoices()[0]["sections"]["muncua"][0]["weightCode"], "830");
    EXPECT_EQ(BVStore::loadInvoices()[0]["total"], 166000.0);
}

// The invoice, the house the user chose to keep and the row's tare entry go to disk in one write:
// one change notice, and the file is written once.
TEST_F(Save, ANewHouseAndATareEntryAreStoredWithTheInvoiceInOneWrite)
{
    BVFormVC& f = open();
    typeWeighedRow(house(), "950", "120");
    int changes = 0;
    NotificationCenter::shared().addObserver(this, BVStoreDidChangeNotification,
                                             [&](const std::string&) { ++changes; });
    tapSave(&f);
    Presenter::shared().answer("Lưu"); // the house name
    awaitPresented();
    NotificationCenter::shared().removeObserver(this);
    EXPECT_EQ(changes, 1);
    closeSavedAlert();
    EXPECT_EQ(BVStore::loadSavedHouses().size(), 1u);
    EXPECT_EQ(BVStore::loadBiHistory().size(), 1u);
    EXPECT_EQ(BVStore::loadInvoices().size(), 1u);
}

TEST_F(Save, AFailedWriteIsNotAnnouncedAsSavedAndKeepsTheInput)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    typeInto("form.note", "giữ lại");
    setWriteFailureForTesting(0);
    tapSave(&f);
    setWriteFailureForTesting(std::nullopt);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được hoá đơn");
    EXPECT_FALSE(BVStore::lastWriteError().empty());
    EXPECT_EQ(top()->message(),
              "Không ghi được dữ liệu vào máy: " + QString::fromStdString(BVStore::lastWriteError()));
    EXPECT_EQ(top()->actionTitles(), QStringList{"OK"});
    Presenter::shared().answer("OK");
    EXPECT_EQ(top(), nullptr);

    EXPECT_TRUE(BVStore::loadInvoices().empty());
    EXPECT_TRUE(f.hasUnsavedEdits());
    ASSERT_TRUE(BVDrive::shared().formDirtyChecker());
    EXPECT_TRUE(BVDrive::shared().formDirtyChecker()());
    EXPECT_FALSE(f.editingId().has_value());
    EXPECT_EQ(w<TextField>("form.note")->text(), "giữ lại");
    EXPECT_EQ(house()->weightField()->text(), "10684");

    // Once the disk takes it, the same input saves as a new invoice.
    tapSave(&f);
    closeSavedAlert();
    EXPECT_EQ(BVStore::loadInvoices().size(), 1u);
}

TEST_F(Save, AFailedWriteRecordsNoTareAndTheNextSaveRecordsTheTareThenShown)
{
    BVFormVC& f = open();
    BVMuncuaRowView* row = house();
    ui_test::tap(row->biSwitch());
    ui_test::type(row->grossField(), "950");
    ui_test::type(row->tareField(), "120");
    ui_test::type(row->priceInput()->field(), "200");
    // A disk with room for a tare entry but not for the whole invoice.
    setWriteFailureForTesting(dumpJson(computed(f.draftInvoice())).size());
    tapSave(&f);
    setWriteFailureForTesting(std::nullopt);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->title(), "Chưa lưu được hoá đơn");
    Presenter::shared().answer("OK");
    EXPECT_TRUE(BVStore::loadInvoices().empty());
    EXPECT_TRUE(BVStore::loadBiHistory().empty()) << "no tare entry for an invoice never stored";

    row_test::retype(row->tareField(), "150");
    tapSave(&f);
    const auto biId = row->biId(); // the form starts over once the saved alert is closed
    closeSavedAlert();
    const Json history = BVStore::loadBiHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["biId"], biId);
    EXPECT_EQ(history[0]["tareCode"], "150");
    EXPECT_EQ(history[0]["netTons"], 0.8);
    EXPECT_EQ(BVStore::loadInvoices()[0]["sections"]["muncua"][0]["weightCode"], "800");
}

// The store answers a save on the main loop once the disk holds it. Until then the form answers: a
// second tap saves nothing more, and an edit typed or a form started over meanwhile is not taken
// for saved.
class SaveUnderWay : public Save {
  protected:
    // The tap alone: the loop has not run, so the disk has not answered yet.
    void tapSaveOnly(QWidget* form)
    {
        ui_test::tapDone(form);
        ui_test::tap(ui_test::named<QPushButton>(form, "form.save"));
    }
};

TEST_F(SaveUnderWay, ASecondTapSavesNothingMoreAndOneAnswerComes)
{
    struct Case {
        const char* what;
        std::optional<std::size_t> failAfterBytes;
        QString title;
        std::size_t stored;
    };
    const Case cases[] = {
        {"the disk takes it", std::nullopt, "Đã lưu hoá đơn", 1},
        {"the write fails", 0, "Chưa lưu được hoá đơn", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BVStore::saveInvoices(Json::array()));
        BVFormVC& f = open();
        fillHouse(house(), "", "10684", "250");
        typeInto("form.note", "một lần");
        setWriteFailureForTesting(c.failAfterBytes);
        tapSaveOnly(&f);
        EXPECT_EQ(top(), nullptr) << "answered before the disk";
        tapSaveOnly(&f);
        awaitPresented();
        loop().runPending(); // a second answer, were one on its way
        setWriteFailureForTesting(std::nullopt);
        EXPECT_EQ(Presenter::shared().count(), 1);
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->title(), c.title);
        EXPECT_EQ(BVStore::loadInvoices().size(), c.stored);
        ASSERT_TRUE(Presenter::shared().answer(c.title == "Đã lưu hoá đơn" ? "Xong" : "OK"));
        EXPECT_EQ(w<TextField>("form.note")->text(), c.stored ? "" : "một lần");
        EXPECT_EQ(f.hasUnsavedEdits(), c.stored == 0);

        // The form saves again once the answer has come.
        typeInto("form.note", "lần sau");
        tapSave(&f);
        closeSavedAlert();
        EXPECT_EQ(BVStore::loadInvoices().size(), c.stored + 1);
    }
}

TEST_F(SaveUnderWay, AnEditTypedMeanwhileStaysUnsaved)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    tapSave(&f);
    closeSavedAlert();
    const Json stored = BVStore::loadInvoices()[0];
    f.loadInvoiceForEditing(stored);

    typeInto("form.note", "đã lưu");
    tapSaveOnly(&f);
    typeInto("form.note", " và chưa");
    closeSavedAlert();
    EXPECT_EQ(BVStore::invoiceWithId(stored["id"])["note"], "đã lưu");
    EXPECT_EQ(w<TextField>("form.note")->text(), "đã lưu và chưa");
    EXPECT_TRUE(f.hasUnsavedEdits());
    ASSERT_TRUE(BVDrive::shared().formDirtyChecker());
    EXPECT_TRUE(BVDrive::shared().formDirtyChecker()());
}

TEST_F(SaveUnderWay, AFormStartedOverMeanwhileKeepsWhatIsTypedInIt)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    tapSaveOnly(&f);
    ui_test::tap(w<QPushButton>("form.new"));
    typeInto("form.note", "chuyến sau");
    closeSavedAlert();
    EXPECT_EQ(BVStore::loadInvoices().size(), 1u);
    EXPECT_EQ(w<TextField>("form.note")->text(), "chuyến sau");
    EXPECT_TRUE(f.hasUnsavedEdits());
}

TEST_F(SaveUnderWay, AnAnswerAfterTheFormIsGoneStoresTheInvoiceAndShowsNothing)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    tapSaveOnly(&f);
    close();
    loop().runPending();
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(BVStore::loadInvoices().size(), 1u);
}

TEST_F(Save, UnsavedEditCheckFollowsTypingSavingAndResetting)
{
    BVFormVC& f = open();
    const auto checker = BVDrive::shared().formDirtyChecker();
    ASSERT_TRUE(checker);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool dirty;
    };
    const Step steps[] = {
        {"fresh", [] {}, false},
        {"typed a weight", [&] { ui_test::type(house()->weightField(), "5"); }, true},
        {"saved", [&] { tapSave(&f); }, false},
        {"after the saved alert", [&] { Presenter::shared().answer("Xong"); }, false},
        {"typed a note", [&] { typeInto("form.note", "x"); }, true},
        {"new form", [&] { ui_test::tap(w<QPushButton>("form.new")); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(f.hasUnsavedEdits(), s.dirty) << s.what;
        EXPECT_EQ(checker(), s.dirty) << s.what;
    }
}

TEST_F(Save, TheCheckAnswersNoBeforeTheFormIsBuiltAndOnceItIsGone)
{
    EXPECT_FALSE(BVFormVC().hasUnsavedEdits());
    open();
    typeInto("form.note", "x");
    const auto checker = BVDrive::shared().formDirtyChecker();
    EXPECT_TRUE(checker());
    close();
    EXPECT_FALSE(checker());
}

TEST_F(Save, EditingASavedInvoiceKeepsOneInvoiceAndStaysInEditMode)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    tapSave(&f);
    closeSavedAlert();
    const Json stored = BVStore::loadInvoices()[0];
    const std::string id = stored["id"];

    f.loadInvoiceForEditing(stored);
    EXPECT_EQ(f.title(), "Sửa hoá đơn");
    EXPECT_EQ(f.editingId(), id);
    EXPECT_FALSE(f.hasUnsavedEdits());
    EXPECT_EQ(text("form.totalValue"), money(2671000));
    EXPECT_FALSE(house()->biBlock()->isVisibleTo(house())) << "a loaded row offers no tare";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui_test::type(house()->priceInput()->field(), "0");
        tapSave(&f);
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->message(),
                  "Hoá đơn đã được cập nhật.\nTổng tiền: " + money(round == 0 ? 26710000 : 267100000));
        Presenter::shared().answer("Xong");
        EXPECT_EQ(f.title(), "Sửa hoá đơn");
        EXPECT_EQ(f.editingId(), id);
        const Json invoices = BVStore::loadInvoices();
        ASSERT_EQ(invoices.size(), 1u);
        EXPECT_EQ(invoices[0]["id"], id);
    }

    ui_test::tap(w<QPushButton>("form.new"));
    EXPECT_EQ(f.title(), "Kavoli");
    EXPECT_FALSE(f.editingId().has_value());
}

TEST_F(Save, SharingThePdfWritesItAndOpensTheShareSheet)
{
    BVFormVC& f = open();
    fillHouse(house(), "", "10684", "250");
    const double ts = f.selectedDate();
    tapSave(&f);
    Presenter::shared().answer("Chia sẻ PDF ngay");
    ASSERT_NE(top(), nullptr);
    ASSERT_EQ(top()->kind(), Presentation::Kind::Share);
    ASSERT_EQ(top()->files().size(), 1u);
    const std::filesystem::path file = top()->files()[0];
    EXPECT_EQ(file.filename().string(), "hoadon-" + BVStore::invoiceNumberForDate(ts) + ".pdf");
    EXPECT_EQ(readText(file).substr(0, 5), "%PDF-");
    // A new invoice's form starts over.
    EXPECT_EQ(house()->weightField()->text(), "");
    EXPECT_FALSE(f.hasUnsavedEdits());
}

TEST_F(Save, LoadingShowsTheInvoicesSaleAndPayment)
{
    struct Case {
        const char* what;
        const char* invoice;
        QString priceText;
        int unit;
        int basis;
        QString codeText;
        bool codeFollowsTrip;
    };
    const Case cases[] = {
        {"sale by tonnes with its unit",
         R"({"saleBasis":0,"salePriceT":9.5,"salePriceUnit":3,"saleQtyCode":"5000"})", "9,5", 3, 0, "5000",
         false},
        {"older record with the price in dong", R"({"saleBasis":0,"salePrice":25000})", "25", 0, 0, "", true},
        {"no sale basis: the settings' sale", R"({"salePriceT":99,"salePriceUnit":0})", "10", 2, 0, "", true},
        {"by bags", R"({"saleBasis":1,"salePriceT":4,"salePriceUnit":1,"saleQtyBags":0})", "4", 1, 1, "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BVFormVC& f = open();
        Json invoice = Json::parse(c.invoice);
        invoice["id"] = "A1";
        invoice["ts"] = 1710000000.0;
        invoice["sections"] =
            Json::parse(R"({"muncua":[{"name":"Nhà Ba","weightCode":"2000","priceT":100,"priceUnit":0},
                                                         7, "x"]})");
        f.loadInvoiceForEditing(invoice);
        EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->field()->text(), c.priceText);
        EXPECT_EQ(w<BVPriceInputView>("form.salePrice")->unit(), c.unit);
        EXPECT_EQ(w<SegmentedControl>("form.saleBasis")->selectedIndex(), c.basis);
        EXPECT_EQ(f.rowsOfSection("muncua").size(), 1u) << "elements that are not rows are skipped";
        EXPECT_EQ(w<TextField>("form.saleQtyCode")->text(), c.codeFollowsTrip ? "2000" : c.codeText);
        EXPECT_FALSE(f.hasUnsavedEdits());
    }
}

TEST_F(Save, LoadingShowsSwitchesPaymentNoteAndDate)
{
    BVFormVC& f = open();
    const Json invoice = Json::parse(R"({
        "id": "B2", "ts": 1710000000, "note": "ghi chú cũ", "jumboBagPerHouse": true,
        "includeInTotal": {"can": false, "anuong": "0"}, "saleEnabled": false,
        "payment": {"status": "debt", "method": "cash"},
        "sections": {"muncua": [{"name": "Nhà Ba", "jumboBags": 12, "payment": {"status": "debt", "method": null}}],
                     "can": [{"note": "Cân xe", "qty": 1, "priceT": 30, "priceUnit": 0}]}})");
    f.loadInvoiceForEditing(invoice);
    EXPECT_EQ(f.selectedDate(), 1710000000.0);
    EXPECT_EQ(text("form.soPhieu"),
              "Số phiếu " + QString::fromStdString(BVStore::invoiceNumberForDate(1710000000.0)));
    EXPECT_TRUE(w<Switch>("form.jumboBags")->isOn());
    EXPECT_TRUE(house()->jumboBagsBlock()->isVisibleTo(house()));
    EXPECT_EQ(house()->jumboBagsField()->text(), "12");
    EXPECT_EQ(house()->payStatusSeg()->selectedIndex(), 1);
    EXPECT_FALSE(w<Switch>("form.include.can")->isOn());
    EXPECT_FALSE(w<Switch>("form.include.anuong")->isOn());
    EXPECT_TRUE(w<Switch>("form.include.muncua")->isOn());
    EXPECT_FALSE(w<Switch>("form.saleSwitch")->isOn());
    EXPECT_TRUE(hidden("form.saleInputs"));
    EXPECT_EQ(w<SegmentedControl>("form.payStatus")->selectedIndex(), 1);
    EXPECT_TRUE(hidden("form.payMethodRow"));
    EXPECT_EQ(w<TextField>("form.note")->text(), "ghi chú cũ");
    EXPECT_EQ(text("form.subtotal.can"), money(30000) + " (không tính)");
    EXPECT_EQ(text("form.excludedMemoValue"), money(30000));
    EXPECT_FALSE(f.hasUnsavedEdits());

    // Loading replaces unsaved input without a question.
    typeInto("form.note", " thêm");
    f.loadInvoiceForEditing(invoice);
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(w<TextField>("form.note")->text(), "ghi chú cũ");
}

TEST_F(Save, AnInvoiceDatedAtTheStartOf1970KeepsItsDate)
{
    // "ts" 0 is a date like any other (1 January 1970, local time), and so is a missing "ts".
    for (const char* invoiceText : {R"({"id": "Z", "ts": 0, "sections": {"can": [{"note": "Cân", "qty": 1}]}})",
                                    R"({"id": "Z", "sections": {"can": [{"note": "Cân", "qty": 1}]}})"}) {
        SCOPED_TRACE(invoiceText);
        BVFormVC& f = open();
        const Json invoice = Json::parse(invoiceText);
        ASSERT_TRUE(BVStore::upsertInvoice(invoice));
        f.loadInvoiceForEditing(invoice);
        EXPECT_EQ(f.selectedDate(), 0.0);
        EXPECT_EQ(w<QPushButton>("form.timePill")->text(), QString::fromStdString(formatDate(0, "HH:mm")));
        EXPECT_EQ(w<QPushButton>("form.datePill")->text(), "01/01/70");
        EXPECT_EQ(text("form.soPhieu"), "Số phiếu " + QString::fromStdString(BVStore::invoiceNumberForDate(0.0)));

        loop().advance(120); // the clock moving is no edit
        EXPECT_FALSE(f.hasUnsavedEdits());
        tapSave(&f);
        closeSavedAlert();
        EXPECT_EQ(BVStore::invoiceWithId("Z")["ts"], 0.0);
        ASSERT_TRUE(BVStore::deleteInvoiceWithId("Z"));
    }
}

} // namespace

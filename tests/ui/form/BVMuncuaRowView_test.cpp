/*
 * Builds a real house row widget, types and taps on it as a person would, then checks the record
 * it writes, the blocks it shows, its labels and how often it reports a change. The base fixture
 * owns one row at a time: make() replaces it and zeroes the change counter, so each loop pass
 * starts fresh. Store defaults are set before make(), because a new row starts from them. The
 * suggestion tests add a seeded list of saved houses, and some move the test loop's clock to reach
 * the delayed hiding of the list.
 */
#include "BVMuncuaRowView.h"

#include "BVPriceInputView.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "RowTestHelpers.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TestEnvironment.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

// Takes the top-level keys only, so nested ones such as payment's "status" are not listed.
// Comparing sets ignores order but fails on a missing key and on an extra one.
std::set<std::string> keysOf(const Json& record)
{
    std::set<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.insert(it.key());
    return keys;
}

// The full set of keys, whatever the bag type: weight, bags and jumbo bags are all written even
// when their block is hidden. No tare key belongs here; the tare data is handed out separately by
// biSnapshot().
const std::set<std::string> MuncuaKeys{"name", "bagType", "weightCode", "bags", "jumboBags", "priceT", "priceUnit", "payment"};

class MuncuaRow : public KavoliTest {
protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        BVStore::registerSettingsDefaults(); // as the app does at start-up: new rows start paid by "ck"
        // Unit 0 is Nghìn. The loading test moves the default to 3, so that a unit read from the
        // record can be told from one taken from the default.
        BVStore::setDefaultPriceUnit(0);
    }

    // A row as the form makes it: callbacks first, then an optional record, then the two flags.
    BVMuncuaRowView& make(bool allowsTare = true, bool showsJumboBags = false, const Json* record = nullptr)
    {
        // The previous row is destroyed here, so a reference from an earlier make() dangles
        // afterwards. Copy out what is still needed before calling it again.
        row_ = std::make_unique<BVMuncuaRowView>();
        // Zeroed before the record is loaded, so the count after make() includes the change fired
        // by loading: 1 with a record, 0 without.
        changes = 0;
        row_->onChange = [this] { ++changes; };
        if (record) row_->loadFromDictionary(*record);
        row_->setShowsJumboBags(showsJumboBags);
        row_->setAllowsTare(allowsTare);
        row_test::layOut(row_.get(), 1000);
        return *row_;
    }

    // isVisibleTo asks whether the widget would show if the row did, so the answer does not depend
    // on the row itself being on screen. A hidden parent between the two still counts as hidden.
    bool shown(QWidget* w) const { return w->isVisibleTo(row_.get()); }

    // The three fields a suggestion is built from: ("Xưởng Đức", 1.2, 3) is listed as "Xưởng Đức
    // •  1,2 Triệu/tấn".
    static Json house(const char* name, double priceT, int unit)
    {
        return {{"name", name}, {"priceT", priceT}, {"priceUnit", unit}};
    }

    // Keeps the order of the buttons, so comparing with an expected list checks the order as well
    // as the texts.
    QStringList suggestionTitles() const
    {
        QStringList titles;
        for (QAbstractButton* b : row_->suggestionButtons()) titles << b->text();
        return titles;
    }

    std::unique_ptr<BVMuncuaRowView> row_;
    // Calls of onChange since the last reset. Tests set it back to 0 after their preparation
    // steps, which fire too.
    int changes = 0;
};

// ---- Record ----

TEST_F(MuncuaRow, NewRowWritesItsEightKeysWithTheDefaultPayment)
{
    struct Case {
        bool paid;
        int method;
        Json payment;
        bool methodShown;
    };
    // The last case keeps cash as the default method but starts in debt: the record must then hold
    // a null method, not "cash", and the method control is hidden.
    const Case cases[] = {
        {true, 0, {{"status", "paid"}, {"method", "ck"}}, true},
        {true, 1, {{"status", "paid"}, {"method", "cash"}}, true},
        {false, 1, {{"status", "debt"}, {"method", nullptr}}, false},
    };
    // Both defaults are stored before make(), since the row under test has to start from them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payment.dump());
        BVStore::setDefaultPaymentPaid(c.paid);
        BVStore::setDefaultPaymentMethod(c.method);
        BVMuncuaRowView& row = make();
        const Json record = row.rawDictionary();
        EXPECT_EQ(keysOf(record), MuncuaKeys);
        EXPECT_EQ(record["payment"], c.payment);
        EXPECT_EQ(shown(row.payMethodSeg()), c.methodShown);
        EXPECT_EQ(record["bagType"], 0);
        EXPECT_EQ(record["name"], "");
        EXPECT_EQ(record["weightCode"], "");
        EXPECT_EQ(record["bags"], 0.0);
        // Building a row without a record and setting its two flags is not a user edit, so nothing
        // may fire.
        EXPECT_EQ(changes, 0);
    }
}

// Weight and jumbo bags are typed while the row is of type 0 and are hidden by the switch to type
// 1, yet both still reach the record. The trailing space in the name is kept too.
TEST_F(MuncuaRow, SmallBagRowStillWritesItsStaleHiddenFields)
{
    BVMuncuaRowView& row = make(true, true);
    ui_test::type(row.nameField(), "Nhà Ánh ");
    ui_test::type(row.weightField(), "10684");
    ui_test::type(row.jumboBagsField(), "20");
    // The order matters: the weight and jumbo bag fields are in sight only before this tap, the
    // bags field only after it.
    row_test::tapSegment(row.bagSeg(), 1);
    ui_test::type(row.bagsField(), "120");
    ui_test::type(row.priceInput()->field(), "15");
    row_test::tapSegment(row.payMethodSeg(), 1);
    const Json record = row.rawDictionary();
    EXPECT_EQ(record, Json({{"name", "Nhà Ánh "},
                            {"bagType", 1},
                            {"weightCode", "10684"},
                            {"bags", 120.0},
                            {"jumboBags", 20.0},
                            {"priceT", 15.0},
                            {"priceUnit", 0},
                            {"payment", {{"status", "paid"}, {"method", "cash"}}}}));
    // Json equality treats 1 and 1.0 as equal, so the comparison above cannot tell the kinds
    // apart. These two checks pin the bag type as an integer and the bag count as a float.
    EXPECT_TRUE(record["bagType"].is_number_integer());
    EXPECT_TRUE(record["bags"].is_number_float());
    EXPECT_EQ(row.priceInput()->captionLabel()->text(), "GIÁ MỖI BAO");
}

TEST_F(MuncuaRow, OwedHouseHidesTheMethodAndWritesANullMethod)
{
    BVMuncuaRowView& row = make();
    // Cash is picked first because it is not the default. When the row goes back to paid, "cash"
    // shows that the choice survived being hidden, where a reset would give "ck".
    row_test::tapSegment(row.payMethodSeg(), 1);
    row_test::tapSegment(row.payStatusSeg(), 1);
    EXPECT_FALSE(shown(row.payMethodSeg()));
    EXPECT_EQ(row.rawDictionary()["payment"], Json({{"status", "debt"}, {"method", nullptr}}));
    row_test::tapSegment(row.payStatusSeg(), 0);
    EXPECT_TRUE(shown(row.payMethodSeg()));
    EXPECT_EQ(row.rawDictionary()["payment"], Json({{"status", "paid"}, {"method", "cash"}}));
    EXPECT_EQ(changes, 6); // each payment tap fires twice
}

// ---- Visibility ----

TEST_F(MuncuaRow, BlocksFollowBagTypeFlagsAndTareSwitch)
{
    // The first four fields are the set-up, the last five what must be shown. Tare needs both type
    // 0 and allowsTare; once its switch is on, the gross and tare fields take the place of the
    // weight field.
    struct Case {
        int bagType;
        bool showsJumboBags, allowsTare, tareOn;
        bool weight, bags, jumboBags, bi, biFields;
    };
    const Case cases[] = {
        {0, false, false, false, true, false, false, false, false},
        {0, true, false, false, true, false, true, false, false},
        {0, false, true, false, true, false, false, true, false},
        {0, true, true, true, false, false, true, true, true},
        {1, true, true, false, false, true, false, false, false},
        {1, true, true, true, false, true, false, false, true}, // the switch was on before the type changed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bagType << c.showsJumboBags << c.allowsTare << c.tareOn);
        BVMuncuaRowView& row = make(c.allowsTare, c.showsJumboBags);
        // The switch is tapped before the bag type changes, because small bags hide the block that
        // holds it.
        if (c.tareOn) ui_test::tap(row.biSwitch());
        if (c.bagType == 1) row_test::tapSegment(row.bagSeg(), 1);
        EXPECT_EQ(shown(row.weightBlock()), c.weight);
        EXPECT_EQ(shown(row.bagsBlock()), c.bags);
        EXPECT_EQ(shown(row.jumboBagsBlock()), c.jumboBags);
        EXPECT_EQ(shown(row.biBlock()), c.bi);
        // isHidden() reads the block's own flag and ignores its parents, unlike shown(). In the
        // last case the tare block is out of sight for small bags while the fields inside still
        // count as opened, ready for a return to type 0.
        EXPECT_EQ(row.biFieldsBlock()->isHidden(), !c.biFields);
    }
}

TEST_F(MuncuaRow, FlagSettersRefreshWithoutFiring)
{
    BVMuncuaRowView& row = make(true, false);
    // Tare is switched on first so that withdrawing the permission below has something to undo: it
    // must turn the switch off and bring the weight field back.
    ui_test::tap(row.biSwitch());
    ASSERT_TRUE(row.biSwitch()->isOn());
    changes = 0;
    row.setShowsJumboBags(true);
    EXPECT_TRUE(shown(row.jumboBagsBlock()));
    row.setAllowsTare(false);
    EXPECT_FALSE(row.biSwitch()->isOn());
    EXPECT_FALSE(shown(row.biBlock()));
    EXPECT_TRUE(shown(row.weightBlock()));
    // With tare out of use there is nothing to validate, so the input counts as valid although
    // gross and tare are blank.
    EXPECT_TRUE(row.tareInputValid());
    row.applyPaymentDictionary({{"status", "debt"}});
    EXPECT_EQ(row.payStatusSeg()->selectedIndex(), 1);
    row.setAmountText("2.671.000 đ (2Tr671k)");
    EXPECT_EQ(changes, 0);
}

// ---- Callbacks ----

TEST_F(MuncuaRow, EachUserEditFiresAsOftenAsItShould)
{
    using Step = std::function<void(BVMuncuaRowView&)>;
    // What a person does first to bring the control into sight (not counted), then the edit.
    const Step smallBags = [](BVMuncuaRowView& r) { row_test::tapSegment(r.bagSeg(), 1); };
    const Step tareOn = [](BVMuncuaRowView& r) { ui_test::tap(r.biSwitch()); };
    // Each typing edit is a single character, so fires is the count per keystroke. Taps on the bag
    // type, payment and tare controls fire twice, as do keys in the gross and tare fields; the
    // price unit fires once.
    struct Case {
        const char* name;
        Step reveal;
        Step edit;
        int fires;
    };
    const Case cases[] = {
        {"name key", nullptr, [](BVMuncuaRowView& r) { ui_test::type(r.nameField(), "a"); }, 1},
        {"weight key", nullptr, [](BVMuncuaRowView& r) { ui_test::type(r.weightField(), "6"); }, 1},
        {"jumbo bags key", nullptr, [](BVMuncuaRowView& r) { ui_test::type(r.jumboBagsField(), "2"); }, 1},
        {"bags key", smallBags, [](BVMuncuaRowView& r) { ui_test::type(r.bagsField(), "2"); }, 1},
        {"gross key", tareOn, [](BVMuncuaRowView& r) { ui_test::type(r.grossField(), "9"); }, 2},
        {"tare key", tareOn, [](BVMuncuaRowView& r) { ui_test::type(r.tareField(), "1"); }, 2},
        {"bag type", nullptr, [](BVMuncuaRowView& r) { row_test::tapSegment(r.bagSeg(), 1); }, 2},
        {"payment status", nullptr, [](BVMuncuaRowView& r) { row_test::tapSegment(r.payStatusSeg(), 1); }, 2},
        {"payment method", nullptr, [](BVMuncuaRowView& r) { row_test::tapSegment(r.payMethodSeg(), 1); }, 2},
        {"tare switch", nullptr, [](BVMuncuaRowView& r) { ui_test::tap(r.biSwitch()); }, 2},
        {"price key", nullptr, [](BVMuncuaRowView& r) { ui_test::type(r.priceInput()->field(), "8"); }, 1},
        {"price unit", nullptr, [](BVMuncuaRowView& r) { row_test::tapSegment(r.priceInput()->unitSeg(), 2); }, 1},
        {"delete button", nullptr, [](BVMuncuaRowView& r) { ui_test::tap(r.deleteButton()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVMuncuaRowView& row = make(true, true);
        int deletes = 0;
        // Counts only when the row passes itself, so a call with another pointer would fail the
        // check below.
        row.onDelete = [&](BVRowView* r) { deletes += r == &row; };
        if (c.reveal) {
            c.reveal(row);
            ui_test::settle();
            // Bringing the control into sight fires changes of its own, which must not be added to
            // those of the edit.
            changes = 0;
        }
        c.edit(row);
        EXPECT_EQ(changes, c.fires);
        // Zero fires marks the delete case, the only one with that value: it must call onDelete
        // once and onChange not at all, and the other edits must never call onDelete.
        EXPECT_EQ(deletes, c.fires == 0 ? 1 : 0);
    }
}

// ---- Weight hint ----

TEST_F(MuncuaRow, WeightHintIsGreenForACodeAndRedOtherwise)
{
    struct Case {
        const char* typed;
        const char* hint;
        DynamicColor colour;
    };
    // A code is read as kilograms: 6545 is 6 × 1000 + 545, hence 6 tấn 545 kg. A lone 0 is a valid
    // code and stays green; "10kg" turns red because of its letters k and g.
    const Case cases[] = {
        {"6545", "= 6 tấn 545 kg (6,545 tấn)", BVGreen()},
        {"0", "= 0 kg (0 tấn)", BVGreen()},
        {"10kg", "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", BVRed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BVMuncuaRowView& row = make();
        EXPECT_EQ(row.parseLabel()->text(), "Vd: 6545 = 6 tấn 545 kg");
        ui_test::type(row.weightField(), c.typed);
        EXPECT_EQ(row.parseLabel()->text(), c.hint);
        EXPECT_EQ(row.parseLabel()->palette().color(QPalette::WindowText), c.colour.resolved());
        EXPECT_EQ(row.rawDictionary()["weightCode"], c.typed); // written as typed, valid or not
    }
}

// ---- Tare ----

TEST_F(MuncuaRow, ValidTareGivesTheNetWeightAndASnapshot)
{
    // Gross 950 kg less tare 120 kg leaves 830 kg, which is 0.83 tấn and the code "830". That code
    // replaces the typed 5000 in the record. The price in the snapshot is per tấn: 8,5 in unit 2
    // (Trăm) is 8.5 × 100,000 = 850,000.
    BVMuncuaRowView& row = make();
    ui_test::type(row.weightField(), "5000");
    ui_test::tap(row.biSwitch());
    ui_test::type(row.grossField(), "950");
    ui_test::type(row.tareField(), "120");
    row_test::tapSegment(row.priceInput()->unitSeg(), 2);
    ui_test::type(row.priceInput()->field(), "8,5");

    EXPECT_TRUE(row.tareActive());
    EXPECT_TRUE(row.tareInputValid());
    EXPECT_EQ(row.netLabel()->text(), "Khối lượng thực: 0,83 tấn");
    EXPECT_TRUE(row.biErrorLabel()->text().isEmpty());
    EXPECT_EQ(row.rawDictionary()["weightCode"], "830");
    const Json snapshot = row.biSnapshot();
    EXPECT_EQ(snapshot, Json({{"grossCode", "950"},
                              {"grossTons", 0.95},
                              {"tareCode", "120"},
                              {"tareTons", 0.12},
                              {"netTons", 0.83},
                              {"priceT", 8.5},
                              {"priceUnit", 2},
                              {"price", 850000.0}}));
}

// "10T684" reads as 10684 and "0 120" as 120, so the net code is 10684 − 120 = 10564. The record
// gets this plain computed code, while the snapshot keeps the T and the space as they were typed.
TEST_F(MuncuaRow, SnapshotKeepsTheCodesAsTyped)
{
    BVMuncuaRowView& row = make();
    ui_test::tap(row.biSwitch());
    ui_test::type(row.grossField(), "10T684");
    ui_test::type(row.tareField(), "0 120");
    EXPECT_EQ(row.rawDictionary()["weightCode"], "10564");
    const Json snapshot = row.biSnapshot();
    EXPECT_EQ(snapshot["grossCode"], "10T684");
    EXPECT_EQ(snapshot["tareCode"], "0 120");
    // Net tons come from floating-point arithmetic, so a few units in the last place are
    // tolerated.
    EXPECT_DOUBLE_EQ(snapshot["netTons"].get<double>(), 10.564);
}

// Wrong and half-typed pairs are both invalid and give no snapshot, but only the wrong ones show
// the error. A person who has filled in one field so far is not warned.
TEST_F(MuncuaRow, InvalidOrIncompleteTareRefusesASnapshot)
{
    struct Case {
        const char* gross;
        const char* tare;
        bool errorShown;
    };
    const Case cases[] = {
        {"950", "950", true},  // tare equal to the gross
        {"950", "0", true},    // no tare
        {"950", "1200", true}, // tare above the gross
        {"9.5", "120", true},  // not a weighing code
        {"950", "", false},    // incomplete: no error yet
        {"", "120", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gross << " / " << c.tare);
        BVMuncuaRowView& row = make();
        // Typed before the switch hides the field, so the last check has a known weight to fall
        // back on.
        ui_test::type(row.weightField(), "5000");
        ui_test::tap(row.biSwitch());
        ui_test::type(row.grossField(), c.gross);
        ui_test::type(row.tareField(), c.tare);
        EXPECT_FALSE(row.tareInputValid());
        EXPECT_TRUE(row.biSnapshot().is_null());
        EXPECT_EQ(row.netLabel()->text(), "Khối lượng thực: —");
        EXPECT_EQ(row.biErrorLabel()->text(),
                  c.errorShown ? "Bì phải nhỏ hơn lượng tổng và mã cân phải hợp lệ." : "");
        EXPECT_EQ(row.rawDictionary()["weightCode"], "5000"); // the hidden weight field
    }
}

TEST_F(MuncuaRow, ErasingATareCodeClearsTheNetWeight)
{
    BVMuncuaRowView& row = make();
    ui_test::tap(row.biSwitch());
    ui_test::type(row.grossField(), "950");
    ui_test::type(row.tareField(), "12");
    ASSERT_EQ(row.netLabel()->text(), "Khối lượng thực: 0,938 tấn");
    // Two backspaces empty the field. The pair goes from valid (950 − 12 = 938 kg) to incomplete,
    // so the net weight is cleared and no error appears.
    row_test::backspace(row.tareField(), 2);
    EXPECT_EQ(row.netLabel()->text(), "Khối lượng thực: —");
    EXPECT_TRUE(row.biErrorLabel()->text().isEmpty());
}

TEST_F(MuncuaRow, TareStopsCountingForSmallBagsAndComesBackWithItsTexts)
{
    BVMuncuaRowView& row = make();
    ui_test::type(row.weightField(), "5000");
    ui_test::tap(row.biSwitch());
    ui_test::type(row.grossField(), "950");
    // Equal to the gross on purpose. An invalid pair makes it visible when tare counts:
    // tareInputValid() is false only while it does.
    ui_test::type(row.tareField(), "950");
    ASSERT_FALSE(row.tareInputValid());

    row_test::tapSegment(row.bagSeg(), 1);
    ui_test::type(row.bagsField(), "40");
    EXPECT_FALSE(row.tareActive());
    // Small bags take no tare, so the bad pair no longer blocks the row, and the record goes on
    // carrying the hidden weight code.
    EXPECT_TRUE(row.tareInputValid());
    EXPECT_TRUE(row.biSnapshot().is_null());
    EXPECT_EQ(row.rawDictionary()["weightCode"], "5000");
    EXPECT_EQ(row.rawDictionary()["bags"], 40.0);

    // Going back to type 0 brings back the switch state and both texts, and with them the invalid
    // result.
    row_test::tapSegment(row.bagSeg(), 0);
    EXPECT_TRUE(shown(row.biFieldsBlock()));
    EXPECT_FALSE(shown(row.weightBlock()));
    EXPECT_EQ(row.grossField()->text(), "950");
    EXPECT_EQ(row.tareField()->text(), "950");
    EXPECT_FALSE(row.tareInputValid());

    ui_test::tap(row.biSwitch()); // off: the weight field counts again
    EXPECT_TRUE(row.tareInputValid());
    EXPECT_TRUE(shown(row.weightBlock()));
}

TEST_F(MuncuaRow, TareIdIsMadeOnceForTheRowsLife)
{
    BVMuncuaRowView& row = make();
    // A copy, not a reference, because the second make() below destroys this row while the id is
    // still compared.
    const std::string id = row.biId();
    // 36 characters is the length of a UUID written with its dashes.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(row.biId(), id);
    // An id in a loaded record is not taken over: the new row makes its own, different from both
    // "OLD" and the first row's.
    const Json record = {{"biId", "OLD"}};
    BVMuncuaRowView& other = make(false, false, &record);
    EXPECT_NE(other.biId(), "OLD");
    EXPECT_NE(other.biId(), id);
}

// ---- Loading ----

TEST_F(MuncuaRow, LoadsCurrentAndOlderRecordsFiringOnce)
{
    // Differs from the units 0 and 1 in the records below, so a 3 in the result means that the
    // record's own unit was not used.
    BVStore::setDefaultPriceUnit(3);
    struct Case {
        const char* name;
        Json record;
        const char* nameText;
        int bagType;
        const char* weight;
        const char* bags;
        const char* price;
        int unit;
        int status;
        int method;
    };
    // An older record's price is in đồng and wins over priceT: 85000 becomes 85 in unit 0. A price
    // of 0 is passed over, so priceT 90 is used with the default unit 3. Status and method match
    // in lower case only, and otherwise the defaults apply. Bag type 2 loads as 1. Numbers in text
    // fields are dropped, but the bag count "7" is accepted as text.
    const Case cases[] = {
        {"current jumbo",
         {{"name", "Nhà Anh Tư"}, {"bagType", 0}, {"weightCode", "10684"}, {"jumboBags", 20}, {"priceT", 250},
          {"priceUnit", 0}, {"payment", {{"status", "paid"}, {"method", "cash"}}}},
         "Nhà Anh Tư", 0, "10684", "", "250", 0, 0, 1},
        {"owed small bags",
         {{"bagType", 1}, {"bags", 120}, {"priceT", 15}, {"priceUnit", 0}, {"payment", {{"status", "debt"}}}},
         "", 1, "", "120", "15", 0, 1, 0},
        {"legacy price", {{"price", 85000}, {"priceT", 1}}, "", 0, "", "", "85", 0, 0, 0},
        {"legacy zero price", {{"price", 0}, {"priceT", 90}}, "", 0, "", "", "90", 3, 0, 0},
        {"malformed payment", {{"payment", "debt"}, {"priceT", 2}, {"priceUnit", 1}}, "", 0, "", "", "2", 1, 0, 0},
        {"payment in capitals", {{"payment", {{"status", "DEBT"}, {"method", "CASH"}}}}, "", 0, "", "", "", 3, 0, 0},
        {"other bag type", {{"bagType", 2}, {"bags", 3}}, "", 1, "", "3", "", 3, 0, 0},
        {"wrong kinds", {{"name", 12}, {"weightCode", 6545}, {"bags", "7"}}, "", 0, "", "7", "", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVMuncuaRowView& row = make(false, true, &c.record);
        // Loading reports one change however many fields the record fills.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(row.nameField()->text(), c.nameText);
        EXPECT_EQ(row.bagSeg()->selectedIndex(), c.bagType);
        EXPECT_EQ(row.weightField()->text(), c.weight);
        EXPECT_EQ(row.bagsField()->text(), c.bags);
        EXPECT_EQ(row.priceInput()->field()->text(), c.price);
        EXPECT_EQ(row.priceInput()->unit(), c.unit);
        EXPECT_EQ(row.payStatusSeg()->selectedIndex(), c.status);
        EXPECT_EQ(row.payMethodSeg()->selectedIndex(), c.method);
        EXPECT_EQ(shown(row.payMethodSeg()), c.status == 0);
        EXPECT_FALSE(shown(row.biBlock()));
    }
}

TEST_F(MuncuaRow, RowSavedWithTareReloadsAsAPlainJumboRow)
{
    // The stored weight code is already the net weight. Nothing in the record says that it came
    // from a tare, so the row must not subtract one again.
    const Json saved = {{"name", "Nhà Ánh"}, {"bagType", 0}, {"weightCode", "830"}, {"priceT", 8.5}, {"priceUnit", 2}};
    BVMuncuaRowView& row = make(false, false, &saved);
    EXPECT_EQ(row.weightField()->text(), "830");
    EXPECT_EQ(row.parseLabel()->text(), "= 830 kg (0,83 tấn)");
    EXPECT_TRUE(shown(row.weightBlock()));
    EXPECT_FALSE(shown(row.biBlock()));
    EXPECT_FALSE(row.biSwitch()->isOn());
    EXPECT_EQ(row.rawDictionary()["weightCode"], "830");
    // The saved record has no payment, so the defaults fill it in.
    EXPECT_EQ(row.rawDictionary()["payment"], Json({{"status", "paid"}, {"method", "ck"}}));
}

// ---- Suggestions ----

class MuncuaSuggestions : public MuncuaRow {
protected:
    void SetUp() override
    {
        MuncuaRow::SetUp();
        Json houses = Json::array();
        houses.push_back(house("Nhà Anh Tư", 8.5, 2));
        // A name that is not text: this entry must not show up in any list, nor take one of the
        // six places.
        houses.push_back({{"name", 42}});
        // With Nhà Anh Tư these make eight names containing "anh", more than the six a list may
        // hold, so the limit is really tested. The temporary string lives until the end of the
        // statement, long enough for Json to copy it.
        for (int i = 1; i <= 7; ++i) houses.push_back(house(("Nhà anh Hai " + std::to_string(i)).c_str(), 80 + i, 0));
        houses.push_back(house("Xưởng Đức", 1.2, 3));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a list that was not saved.
        ASSERT_TRUE(BVStore::saveSavedHouses(houses));
    }
};

TEST_F(MuncuaSuggestions, MatchesFoldedNamesAtMostSix)
{
    struct Case {
        const char* typed;
        QStringList titles;
    };
    // Matching finds the text anywhere in the name and ignores case, accents and leading spaces:
    // "duc" finds Đức and "  TƯ" finds Tư. The results keep the saved order and stop at six, so
    // both Nhà anh Hai 6 and 7 are cut from "anh".
    const Case cases[] = {
        {"", {"Nhà Anh Tư  •  8,5 Trăm/tấn", "Nhà anh Hai 1  •  81 Nghìn/tấn", "Nhà anh Hai 2  •  82 Nghìn/tấn",
              "Nhà anh Hai 3  •  83 Nghìn/tấn", "Nhà anh Hai 4  •  84 Nghìn/tấn", "Nhà anh Hai 5  •  85 Nghìn/tấn"}},
        {"nha anh tu", {"Nhà Anh Tư  •  8,5 Trăm/tấn"}},
        {"  TƯ", {"Nhà Anh Tư  •  8,5 Trăm/tấn"}},
        {"hai 7", {"Nhà anh Hai 7  •  87 Nghìn/tấn"}},
        {"duc", {"Xưởng Đức  •  1,2 Triệu/tấn"}},
        {"anh", {"Nhà Anh Tư  •  8,5 Trăm/tấn", "Nhà anh Hai 1  •  81 Nghìn/tấn", "Nhà anh Hai 2  •  82 Nghìn/tấn",
                 "Nhà anh Hai 3  •  83 Nghìn/tấn", "Nhà anh Hai 4  •  84 Nghìn/tấn", "Nhà anh Hai 5  •  85 Nghìn/tấn"}},
        {"ba", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BVMuncuaRowView& row = make();
        // Starting to edit fills the list by itself. The empty case relies on this, since typing
        // nothing sends no key.
        row_test::beginEditing(row.nameField());
        ui_test::type(row.nameField(), c.typed);
        EXPECT_EQ(suggestionTitles(), c.titles);
        EXPECT_EQ(shown(row.suggestWrap()), !c.titles.isEmpty());
        // One change per key: "hai 7" gives 5. Going through QString counts characters where the
        // raw bytes would count an accented letter more than once.
        EXPECT_EQ(changes, int(QString(c.typed).size())); // rebuilding the list fires nothing
    }
}

TEST_F(MuncuaSuggestions, StartingToEditListsTheFirstSixAndEndingHidesThemLater)
{
    BVMuncuaRowView& row = make();
    EXPECT_FALSE(shown(row.suggestWrap()));
    row_test::beginEditing(row.nameField());
    EXPECT_EQ(row.suggestionButtons().size(), 6u);
    EXPECT_TRUE(shown(row.suggestWrap()));
    row_test::endEditing(row.nameField());
    // The two steps, 0.149 s and then 0.151 s in total, close in on a hiding delay of 0.15 s from
    // both sides.
    loop().advance(0.149);
    EXPECT_TRUE(shown(row.suggestWrap()));
    loop().advance(0.002);
    EXPECT_FALSE(shown(row.suggestWrap()));
}

TEST_F(MuncuaSuggestions, EscClosesTheListAndTheNameIsStillBeingEdited)
{
    BVMuncuaRowView& row = make();
    row_test::beginEditing(row.nameField());
    ui_test::type(row.nameField(), "anh");
    ASSERT_TRUE(shown(row.suggestWrap()));
    // Esc closes only the list: the focus and the typed text must stay, so that typing can go on.
    ui_test::pressKey(row.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(shown(row.suggestWrap()));
    EXPECT_TRUE(row.nameField()->hasFocus());
    EXPECT_EQ(row.nameField()->text(), "anh");
    ui_test::type(row.nameField(), " t"); // typing on brings the list back
    EXPECT_TRUE(shown(row.suggestWrap()));
}

TEST_F(MuncuaSuggestions, ATapTakesNameUnitAndPriceEvenJustAfterEditingEnds)
{
    BVMuncuaRowView& row = make();
    // Not the default type, so the check further down can tell that taking a suggestion leaves it
    // alone.
    row_test::tapSegment(row.bagSeg(), 1);
    row_test::beginEditing(row.nameField());
    ui_test::type(row.nameField(), "anh tu");
    row_test::endEditing(row.nameField());
    // Still inside the 0.15 s before the list hides. Without that delay the list would be gone
    // before a tap that ended the editing could land on it.
    loop().advance(0.1);
    const std::vector<QAbstractButton*> buttons = row.suggestionButtons();
    ASSERT_EQ(buttons.size(), 1u);
    changes = 0;
    ui_test::tap(buttons.front());
    // Name, unit and price are all filled in, yet the row reports them as a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(row.nameField()->text(), "Nhà Anh Tư");
    EXPECT_EQ(row.priceInput()->unit(), 2);
    EXPECT_EQ(row.priceInput()->field()->text(), "8,5");
    EXPECT_EQ(row.priceInput()->hintLabel()->text(), "= 850.000 đ");
    EXPECT_EQ(row.bagSeg()->selectedIndex(), 1); // the bag type stays
    EXPECT_FALSE(shown(row.suggestWrap()));
    // Runs past the hiding still due from the end of editing; the list must stay closed.
    loop().advance(1);
    EXPECT_FALSE(shown(row.suggestWrap()));
}

TEST_F(MuncuaSuggestions, HouseWithoutPriceFillsZeroInNghin)
{
    // No price at all, and a unit outside 0 to 3: the suggestion reads 0 and falls back to Nghìn.
    ASSERT_TRUE(BVStore::saveSavedHouses(Json::array({{{"name", "Nhà Bảy"}, {"priceUnit", 9}}})));
    BVMuncuaRowView& row = make();
    // Gives the row another unit and price first, so the tap has to overwrite both. A zero price
    // empties the field rather than writing "0" in it.
    row_test::tapSegment(row.priceInput()->unitSeg(), 3);
    ui_test::type(row.priceInput()->field(), "5");
    row_test::beginEditing(row.nameField());
    ASSERT_EQ(suggestionTitles(), QStringList({"Nhà Bảy  •  0 Nghìn/tấn"}));
    ui_test::tap(row.suggestionButtons().front());
    EXPECT_EQ(row.priceInput()->unit(), 0);
    EXPECT_TRUE(row.priceInput()->field()->text().isEmpty());
}

TEST_F(MuncuaSuggestions, AHousePriceBeyondWhatIsKeptSuggestsAndFillsTheZeroItIsPricedWith)
{
    // Only the price is too large to keep and becomes 0. Unit 1 is valid, so it survives in the
    // title as Chục and in the filled row.
    ASSERT_TRUE(
        BVStore::saveSavedHouses(Json::array({{{"name", "Nhà Bảy"}, {"priceT", 1e20}, {"priceUnit", 1}}})));
    BVMuncuaRowView& row = make();
    row_test::beginEditing(row.nameField());
    ASSERT_EQ(suggestionTitles(), QStringList({"Nhà Bảy  •  0 Chục/tấn"}));
    ui_test::tap(row.suggestionButtons().front());
    EXPECT_EQ(row.priceInput()->unit(), 1);
    EXPECT_TRUE(row.priceInput()->field()->text().isEmpty());
    EXPECT_EQ(row.priceInput()->hintLabel()->text(), "= 0 đ");
}

TEST_F(MuncuaSuggestions, NoSavedHousesNoBox)
{
    // Replaces the list seeded by SetUp. With nothing to suggest, the box must stay hidden rather
    // than open empty.
    ASSERT_TRUE(BVStore::saveSavedHouses(Json::array()));
    BVMuncuaRowView& row = make();
    row_test::beginEditing(row.nameField());
    ui_test::type(row.nameField(), "n");
    EXPECT_TRUE(row.suggestionButtons().empty());
    EXPECT_FALSE(shown(row.suggestWrap()));
}

TEST_F(MuncuaSuggestions, AHouseSavedMeanwhileIsSuggestedAtOnce)
{
    BVMuncuaRowView& row = make();
    row_test::beginEditing(row.nameField());
    ui_test::type(row.nameField(), "ba");
    EXPECT_TRUE(row.suggestionButtons().empty());
    // Saving writes the whole list, so the new house is added to the loaded ones instead of
    // replacing them.
    Json houses = BVStore::loadSavedHouses();
    houses.push_back(house("Nhà Ba Lâm", 90, 0));
    ASSERT_TRUE(BVStore::saveSavedHouses(houses));
    // The row was made before the save, and no editing is restarted. The next key alone must find
    // the new house, so the list cannot come from a copy taken when the row was built.
    ui_test::type(row.nameField(), " l");
    EXPECT_EQ(suggestionTitles(), QStringList({"Nhà Ba Lâm  •  90 Nghìn/tấn"}));
}

TEST(BVUnitCaption, NamesEveryUnitAndFallsBackToNghin)
{
    // Units 0 to 3 have their own captions. 4 and -1 lie just outside on either side and both give
    // the fallback.
    const std::pair<long long, const char*> cases[] = {{0, "Nghìn"}, {1, "Chục"}, {2, "Trăm"},
                                                       {3, "Triệu"}, {4, "Nghìn"}, {-1, "Nghìn"}};
    for (const auto& [unit, caption] : cases) EXPECT_EQ(BVUnitCaption(unit), caption) << unit;
}

} // namespace

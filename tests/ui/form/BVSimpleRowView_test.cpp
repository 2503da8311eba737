#include "BVSimpleRowView.h"

#include "BVPriceInputView.h"
#include "BVStore.h"
#include "RowTestHelpers.h"
#include "SegmentedControl.h"
#include "TestEnvironment.h"
#include "TextField.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

std::set<std::string> keysOf(const Json& record)
{
    std::set<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.insert(it.key());
    return keys;
}

class SimpleRow : public KavoliTest {
protected:
    BVSimpleRowView& make(const QString& placeholder = "Ghi chú")
    {
        row_ = std::make_unique<BVSimpleRowView>(placeholder);
        changes = 0;
        row_->onChange = [this] { ++changes; };
        row_test::layOut(row_.get(), 260);
        return *row_;
    }
    std::unique_ptr<BVSimpleRowView> row_;
    int changes = 0;
};

TEST_F(SimpleRow, RecordHoldsExactlyItsFourKeys)
{
    BVStore::setDefaultPriceUnit(1);
    BVSimpleRowView& row = make("Vd: Cơm trưa");
    EXPECT_EQ(row.noteField()->placeholderText(), "Vd: Cơm trưa");
    ui_test::type(row.noteField(), " Cơm trưa ");
    ui_test::type(row.priceInput()->field(), "3,5");
    const Json record = row.rawDictionary();
    EXPECT_EQ(keysOf(record), (std::set<std::string>{"note", "qty", "priceT", "priceUnit"}));
    EXPECT_EQ(record["note"], " Cơm trưa "); // as typed, not trimmed
    EXPECT_TRUE(record["qty"].is_number_float());
    EXPECT_EQ(record["qty"], 1.0);
    EXPECT_EQ(record["priceT"], 3.5);
    EXPECT_TRUE(record["priceUnit"].is_number_integer());
    EXPECT_EQ(record["priceUnit"], 1);
    EXPECT_EQ(BVSimpleRowView().rawDictionary(), Json({{"note", ""}, {"qty", 1.0}, {"priceT", 0.0}, {"priceUnit", 1}}));
}

TEST_F(SimpleRow, QuantityAsTheUserLeavesIt)
{
    struct Case {
        const char* name;
        int erase;         // characters erased from the starting "1"
        const char* typed; // then typed
        double qty;
    };
    const Case cases[] = {
        {"untouched", 0, "", 1},    {"cleared", 1, "", 1},   {"zero", 1, "0", 0},
        {"comma", 1, "2,5", 2.5},   {"not a number", 1, "x", 0}, {"appended", 0, "5", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVSimpleRowView& row = make();
        row_test::backspace(row.qtyField(), c.erase);
        ui_test::type(row.qtyField(), c.typed);
        EXPECT_DOUBLE_EQ(row.rawDictionary()["qty"].get<double>(), c.qty);
        EXPECT_DOUBLE_EQ(row.currentQuantity(), c.qty);
        EXPECT_EQ(changes, c.erase + int(strlen(c.typed)));
    }
}

struct LoadCase {
    const char* name;
    Json record;
    const char* note;
    const char* qty;
    const char* price;
    int unit;
};

TEST_F(SimpleRow, LoadsCurrentAndOlderRecordsWithoutCallingOnChange)
{
    BVStore::setDefaultPriceUnit(2);
    const LoadCase cases[] = {
        {"current", {{"note", "Sửa lốp"}, {"qty", 2.5}, {"priceT", 4}, {"priceUnit", 1}}, "Sửa lốp", "2,5", "4", 1},
        {"zero quantity", {{"qty", 0}, {"priceT", 4}, {"priceUnit", 0}}, "", "1", "4", 0},
        {"no quantity", {{"priceT", 4}, {"priceUnit", 3}}, "", "1", "4", 3},
        {"legacy price in dong", {{"qty", 2}, {"price", 200000}, {"priceT", 9}}, "", "2", "200", 0},
        {"legacy zero price is not legacy", {{"price", 0}, {"priceT", 50}}, "", "1", "50", 2},
        {"unit present wins over price", {{"price", 200000}, {"priceT", 7}, {"priceUnit", 2}}, "", "1", "7", 2},
        {"unit present as null", {{"price", 200000}, {"priceT", 7}, {"priceUnit", nullptr}}, "", "1", "7", 0},
        {"unit out of range", {{"priceT", 7}, {"priceUnit", 9}}, "", "1", "7", 0},
        {"numbers as texts", {{"qty", "3"}, {"priceT", "12.5"}, {"priceUnit", "1"}}, "", "3", "12,5", 1},
        {"wrong kinds", {{"note", 5}, {"qty", Json::array()}, {"priceT", nullptr}}, "", "1", "", 2},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BVSimpleRowView& row = make();
        row.loadFromDictionary(c.record);
        EXPECT_EQ(row.noteField()->text(), c.note);
        EXPECT_EQ(row.qtyField()->text(), c.qty);
        EXPECT_EQ(row.priceInput()->field()->text(), c.price);
        EXPECT_EQ(row.priceInput()->unit(), c.unit);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(SimpleRow, OnChangeFiresForUserEditsAndApplyQuantityOnly)
{
    BVSimpleRowView& row = make();
    BVRowView* deleted = nullptr;
    row.onDelete = [&](BVRowView* r) { deleted = r; };

    row.applyDefaultPriceTyped(30, 0);
    row.setAmountText("30.000 đ (30k)");
    row.noteField()->setText("set in code");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(row.priceInput()->field()->text(), "30");
    EXPECT_EQ(row.priceInput()->hintLabel()->text(), "= 30.000 đ");
    EXPECT_EQ(row.amountLabel()->text(), "30.000 đ (30k)");

    ui_test::type(row.noteField(), "a");
    EXPECT_EQ(changes, 1);
    ui_test::type(row.priceInput()->field(), "5");
    EXPECT_EQ(changes, 2);
    row_test::tapSegment(row.priceInput()->unitSeg(), 2);
    EXPECT_EQ(changes, 3);
    row.applyQuantity(12);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(row.qtyField()->text(), "12");

    ui_test::tap(row.deleteButton());
    EXPECT_EQ(deleted, &row);
    EXPECT_EQ(changes, 4);
}

TEST_F(SimpleRow, NewRowShowsOneAndZeroAmount)
{
    BVSimpleRowView& row = make();
    EXPECT_EQ(row.qtyField()->text(), "1");
    EXPECT_EQ(row.amountLabel()->text(), "0 đ");
    EXPECT_EQ(row.priceInput()->captionLabel()->text(), "ĐƠN GIÁ");
    row.applyQuantity(0); // the form fills only counts above 0; 0 shows the placeholder
    EXPECT_TRUE(row.qtyField()->text().isEmpty());
    EXPECT_DOUBLE_EQ(row.currentQuantity(), 1);
}

} // namespace

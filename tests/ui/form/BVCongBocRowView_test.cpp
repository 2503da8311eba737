#include "BVCongBocRowView.h"

#include "BVPriceInputView.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "RowTestHelpers.h"
#include "SegmentedControl.h"
#include "TestEnvironment.h"
#include "TextField.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class LabourRow : public KavoliTest {
protected:
    BVCongBocRowView& make()
    {
        row_ = std::make_unique<BVCongBocRowView>();
        changes = 0;
        row_->onChange = [this] { ++changes; };
        row_test::layOut(row_.get(), 400);
        return *row_;
    }
    std::unique_ptr<BVCongBocRowView> row_;
    int changes = 0;
};

TEST_F(LabourRow, ByTonnesWritesTheCodeAndAnIntegerZeroQuantity)
{
    BVStore::setDefaultPriceUnit(0);
    BVCongBocRowView& row = make();
    ui_test::type(row.noteField(), "Đội bốc A");
    ui_test::type(row.qtyField(), "10T684");
    ui_test::type(row.rateInput()->field(), "150");
    const Json record = row.rawDictionary();
    EXPECT_EQ(record, Json({{"note", "Đội bốc A"},
                            {"basis", 0},
                            {"qtyCode", "10T684"},
                            {"qty", 0},
                            {"rateT", 150.0},
                            {"priceUnit", 0},
                            {"rateScale", 2}}));
    EXPECT_TRUE(record["qty"].is_number_integer());
    EXPECT_TRUE(record["basis"].is_number_integer());
    EXPECT_TRUE(record["rateT"].is_number_float());
    EXPECT_EQ(row.rateInput()->hintLabel()->text(), "= 15.000 đ"); // the shifted scale
}

TEST_F(LabourRow, ByBagsWritesTheCountAndAnEmptyCode)
{
    BVCongBocRowView& row = make();
    ui_test::type(row.qtyField(), "6545"); // typed by tonnes, then the basis changes
    row_test::tapSegment(row.basisSeg(), 1);
    const Json record = row.rawDictionary();
    EXPECT_EQ(record.size(), 7u);
    EXPECT_EQ(record["basis"], 1);
    EXPECT_EQ(record["qtyCode"], "");
    EXPECT_TRUE(record["qty"].is_number_float());
    EXPECT_EQ(record["qty"], 6545.0);
    EXPECT_EQ(record["rateT"], 0.0);
    EXPECT_EQ(record["rateScale"], 2);
}

TEST_F(LabourRow, BasisSwitchRelabelsTheRowAndFiresTwice)
{
    BVCongBocRowView& row = make();
    EXPECT_EQ(row.qtyCaption()->text(), "KHỐI LƯỢNG");
    EXPECT_EQ(row.rateInput()->captionLabel()->text(), "CÔNG MỖI TẤN");
    EXPECT_TRUE(row.parseLabel()->isVisibleTo(&row));
    EXPECT_EQ(changes, 0); // construction applied the basis before onChange was set

    row_test::tapSegment(row.basisSeg(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(row.qtyCaption()->text(), "SỐ BAO");
    EXPECT_EQ(row.qtyField()->placeholderText(), "Vd: 13");
    EXPECT_EQ(row.qtyField()->keyboard(), KeyboardKind::NumberPad);
    EXPECT_FALSE(row.parseLabel()->isVisibleTo(&row));
    EXPECT_EQ(row.rateInput()->captionLabel()->text(), "CÔNG MỖI BAO");

    row_test::tapSegment(row.basisSeg(), 0);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(row.qtyField()->placeholderText(), "Mã khối lượng — vd: 6545");
    EXPECT_TRUE(row.parseLabel()->isVisibleTo(&row));
}

TEST_F(LabourRow, QuantityHintReadsTheCodeInItsColour)
{
    struct Case {
        const char* typed;
        const char* hint;
        DynamicColor colour;
    };
    const Case cases[] = {
        {"6545", "= 6 tấn 545 kg (6,545 tấn)", BVGreen()},
        {"850", "= 850 kg (0,85 tấn)", BVGreen()},
        {"12T000", "= 12 tấn 0 kg (12 tấn)", BVGreen()},
        {"6,5", "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", BVRed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BVCongBocRowView& row = make();
        ui_test::type(row.qtyField(), c.typed);
        EXPECT_EQ(row.parseLabel()->text(), c.hint);
        EXPECT_EQ(changes, int(strlen(c.typed))); // the hint itself fires nothing
        EXPECT_EQ(row.parseLabel()->palette().color(QPalette::WindowText), c.colour.resolved());
    }
    BVCongBocRowView& row = make();
    ui_test::type(row.qtyField(), "1");
    row_test::backspace(row.qtyField());
    EXPECT_EQ(row.parseLabel()->text(), "Vd: 6545 = 6 tấn 545 kg");
    EXPECT_EQ(row.parseLabel()->palette().color(QPalette::WindowText), BVSubInk().resolved());

    // By bags the hint is not re-read.
    row_test::tapSegment(row.basisSeg(), 1);
    ui_test::type(row.qtyField(), "x");
    EXPECT_EQ(row.parseLabel()->text(), "Vd: 6545 = 6 tấn 545 kg");
}

struct LoadCase {
    const char* name;
    Json record;
    int basis;
    const char* qty;
    const char* rate;
    int unit;
};

TEST_F(LabourRow, LoadsCurrentAndOlderRecordsFiringOnce)
{
    BVStore::setDefaultPriceUnit(1);
    const LoadCase cases[] = {
        {"by tonnes", {{"basis", 0}, {"qtyCode", "10684"}, {"rateT", 150}, {"priceUnit", 0}, {"rateScale", 2}},
         0, "10684", "150", 0},
        {"by bags", {{"basis", 1}, {"qty", 12}, {"qtyCode", "999"}, {"rateT", 2}, {"priceUnit", 1}, {"rateScale", 2}},
         1, "12", "2", 1},
        {"plain-scale rate", {{"rateT", 3}, {"priceUnit", 2}}, 0, "", "30", 2},
        {"shifted rate", {{"rateT", 3}, {"priceUnit", 2}, {"rateScale", 2}}, 0, "", "3", 2},
        {"legacy rate in dong", {{"rate", 15000}, {"rateT", 99}}, 0, "", "150", 0},
        {"legacy zero rate", {{"rate", 0}, {"rateT", 99}}, 0, "", "", 1},
        {"rate typed without a unit", {{"rateT", 99}}, 0, "", "", 1},
        {"other basis prices by bags", {{"basis", 5}, {"qty", 2.5}}, 1, "2,5", "", 1},
        {"missing everything", Json::object(), 0, "", "", 1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BVCongBocRowView& row = make();
        row.loadFromDictionary(c.record);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(row.basisSeg()->selectedIndex(), c.basis);
        EXPECT_EQ(row.qtyField()->text(), c.qty);
        EXPECT_EQ(row.rateInput()->field()->text(), c.rate);
        EXPECT_EQ(row.rateInput()->unit(), c.unit);
    }
}

TEST_F(LabourRow, LoadedLegacyRateKeepsItsAmount)
{
    BVCongBocRowView& row = make();
    row.loadFromDictionary({{"basis", 0}, {"qtyCode", "10684"}, {"rate", 15000}});
    EXPECT_EQ(row.rateInput()->hintLabel()->text(), "= 15.000 đ");
    EXPECT_EQ(row.parseLabel()->text(), "= 10 tấn 684 kg (10,684 tấn)");
    const Json record = row.rawDictionary();
    EXPECT_EQ(record["rateT"], 150.0);
    EXPECT_EQ(record["priceUnit"], 0);
    EXPECT_EQ(record["rateScale"], 2);
}

} // namespace

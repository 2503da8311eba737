#include "BVPriceInputView.h"

#include "BVStore.h"
#include "RowTestHelpers.h"
#include "SegmentedControl.h"
#include "TestEnvironment.h"
#include "TextField.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class PriceInput : public KavoliTest {
protected:
    // A laid-out input that records the hint it showed each time onChange ran.
    BVPriceInputView& make(bool shifted = false, bool onlyAboveZero = false)
    {
        input_ = std::make_unique<BVPriceInputView>("GIÁ MỖI TẤN", "Vd: 85");
        input_->setShiftedUnits(shifted);
        input_->setOnlyAboveZero(onlyAboveZero);
        input_->onChange = [this] { hintsSeen.push_back(input_->hintLabel()->text()); };
        row_test::layOut(input_.get(), 120);
        return *input_;
    }

    std::unique_ptr<BVPriceInputView> input_;
    QStringList hintsSeen;
};

TEST_F(PriceInput, NewInputIsEmptyAtTheSettingsUnit)
{
    for (int unit = 0; unit <= 3; ++unit) {
        BVStore::setDefaultPriceUnit(unit);
        BVPriceInputView input("ĐƠN GIÁ", "Vd: 200");
        EXPECT_EQ(input.unit(), unit);
        EXPECT_EQ(input.unitSeg()->titleAt(unit), QStringList({"Nghìn", "Chục", "Trăm", "Triệu"})[unit]);
        EXPECT_TRUE(input.field()->text().isEmpty());
        EXPECT_EQ(input.field()->placeholderText(), "Vd: 200");
        EXPECT_EQ(input.captionLabel()->text(), "ĐƠN GIÁ");
        EXPECT_EQ(input.hintLabel()->text(), "= 0 đ");
        EXPECT_EQ(input.typedValue(), 0);
    }
}

struct HintCase {
    const char* typed;
    int unit;
    bool shifted;
    double value;
    const char* hint;
    bool onlyAboveZero = false;
};

TEST_F(PriceInput, HintSpellsTheAmountAsTheUserTypes)
{
    const HintCase cases[] = {
        {"12", 2, false, 12, "= 1.200.000 đ"},
        {"12", 3, false, 12, "= 12.000.000 đ"},
        {"12", 0, true, 12, "= 1.200 đ"},        // shifted: a tenth of 12,000
        {"12", 3, true, 12, "= 1.200.000 đ"},
        {"1,5", 1, false, 1.5, "= 15.000 đ"},    // decimal comma
        {"1.5", 1, false, 1.5, "= 15.000 đ"},
        {"0,0126", 0, false, 0.0126, "= 13 đ"},  // 12.6 đ rounds half away from zero
        {"abc", 2, false, 0, "= 0 đ"},
        {"12abc", 0, false, 12, "= 12.000 đ"},
        {"0", 3, false, 0, "= 0 đ"},
        {"1e3", 0, false, 1000, "= 1.000.000 đ"},
        // The hint is what the store keeps: negative where the owner keeps it, else 0; and 0 for
        // an amount beyond what any money text shows, as the store keeps it.
        {"-5", 0, false, -5, "= -5.000 đ"},
        {"-5", 0, false, -5, "= 0 đ", true},
        {"1e308", 3, false, 1e308, "= 0 đ"},
        {"99999999999999999999", 0, false, 1e20, "= 0 đ"},
        {"99999999999999999999", 0, false, 1e20, "= 0 đ", true},
        {"9200000000000", 3, false, 9.2e12, "= 9.200.000.000.000.000.000 đ"},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.typed);
        BVStore::setDefaultPriceUnit(c.unit == 0 ? 1 : 0); // the user picks the unit by tapping
        BVPriceInputView& input = make(c.shifted, c.onlyAboveZero);
        row_test::tapSegment(input.unitSeg(), c.unit);
        ui_test::type(input.field(), c.typed);
        EXPECT_EQ(input.unit(), c.unit);
        EXPECT_DOUBLE_EQ(input.typedValue(), c.value);
        EXPECT_EQ(input.hintLabel()->text(), c.hint);
        // One call for the unit tap and one for each key; each saw the hint already refreshed.
        ASSERT_EQ(hintsSeen.size(), qsizetype(1 + strlen(c.typed)));
        EXPECT_EQ(hintsSeen.back(), c.hint);
        hintsSeen.clear();
    }
}

TEST_F(PriceInput, ChangingTheUnitKeepsTheNumberAndCallsOnChangeOnce)
{
    BVStore::setDefaultPriceUnit(2);
    BVPriceInputView& input = make();
    ui_test::type(input.field(), "12");
    ASSERT_EQ(input.hintLabel()->text(), "= 1.200.000 đ");
    hintsSeen.clear();
    row_test::tapSegment(input.unitSeg(), 3);
    EXPECT_EQ(hintsSeen, QStringList({"= 12.000.000 đ"}));
    row_test::tapSegment(input.unitSeg(), 3); // the chosen segment again: no change
    EXPECT_EQ(hintsSeen.size(), 1);
}

TEST_F(PriceInput, ErasingTheLastCharacterIsAnEdit)
{
    BVPriceInputView& input = make();
    ui_test::type(input.field(), "7");
    hintsSeen.clear();
    row_test::backspace(input.field());
    EXPECT_TRUE(input.field()->text().isEmpty());
    EXPECT_EQ(hintsSeen, QStringList({"= 0 đ"}));
}

struct ShownCase {
    double value;
    const char* shown;
};

TEST_F(PriceInput, SettersShowTheValueAndStaySilent)
{
    BVStore::setDefaultPriceUnit(0);
    BVPriceInputView& input = make();
    const ShownCase shown[] = {{0, ""}, {2.5, "2,5"}, {1.23456, "1,235"}, {85, "85"}, {-3, "-3"}};
    for (const ShownCase& c : shown) {
        input.setTypedValue(c.value);
        EXPECT_EQ(input.field()->text(), c.shown) << c.value;
    }
    input.setTypedValue(12);
    EXPECT_EQ(input.hintLabel()->text(), "= 12.000 đ");
    for (const int unit : {7, -1, 4}) {
        input.setUnit(2);
        input.setUnit(unit);
        EXPECT_EQ(input.unit(), 0) << unit;
        EXPECT_EQ(input.hintLabel()->text(), "= 12.000 đ");
    }
    input.setUnit(3);
    EXPECT_EQ(input.hintLabel()->text(), "= 12.000.000 đ");
    input.setShiftedUnits(true);
    EXPECT_EQ(input.hintLabel()->text(), "= 1.200.000 đ");
    input.setCaptionText("GIÁ MỖI BAO");
    EXPECT_EQ(input.captionLabel()->text(), "GIÁ MỖI BAO");
    EXPECT_TRUE(hintsSeen.isEmpty());
}

TEST_F(PriceInput, ResolvedAmountFollowsUnitAndScale)
{
    BVPriceInputView& input = make();
    const double plain[] = {1000, 10000, 100000, 1000000};
    for (int unit = 0; unit <= 3; ++unit) {
        input.setUnit(unit);
        input.setShiftedUnits(false);
        EXPECT_DOUBLE_EQ(input.resolvedDongForTyped(3), 3 * plain[unit]);
        input.setShiftedUnits(true);
        EXPECT_DOUBLE_EQ(input.resolvedDongForTyped(3), 3 * plain[unit] / 10);
    }
}

} // namespace

// The receipt form's draft: tonnage entry and its hint, loading a stored receipt, the live summary
// and the record written on save.
#include "BVReceiptCosts.h"
#include "BVReceiptDraft.h"
#include "BVStore.h"
#include "BVText.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ReceiptDraft = KavoliTest;

// A draft with what a case typed: tonnage, sale price and hand-typed cost, each with its unit.
BVReceiptDraft typedDraft(const char* tons, double price, int priceUnit, double chi, int chiUnit = 0)
{
    BVReceiptDraft draft;
    draft.tonsText = tons;
    draft.salePriceT = price;
    draft.salePriceUnit = priceUnit;
    draft.chiManualT = chi;
    draft.chiManualUnit = chiUnit;
    return draft;
}

TEST(ReceiptTons, CodeDecimalAndHint)
{
    struct Case {
        const char* text;
        double tons;
        const char* hint;
        bool invalid;
    };
    const Case cases[] = {
        {"", 0, "Vd: 6545 = 6 tấn 545 kg", false},
        {"11315", 11.315, "= 11 tấn 315 kg (11,315 tấn)", false},
        {"10T684", 10.684, "= 10 tấn 684 kg (10,684 tấn)", false},
        {"850", 0.85, "= 850 kg (0,85 tấn)", false},
        {"11,3", 11.3, "= 11,3 tấn", false},
        {"11.3", 11.3, "= 11,3 tấn", false},
        {"1999999", 1999.999, "= 1999 tấn 999 kg (1999,999 tấn)", false},
        // A whole 2,000 t or more is kept as kilograms: the hint shows the tonnes kept.
        {"2500000", 2500, "= 2,5 tấn", false},
        {"2500,0", 2500, "= 2,5 tấn", false},
        {"2500,5", 2500.5, "= 2500,5 tấn", false},
        {"1,5e3", 1500, "= 1500 tấn", false},
        {"12x", 12, "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", true},
        {"-5", -5, "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", true},
        {"abc", 0, "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(receiptTons(c.text), c.tons);
        const BVTonsHint hint = receiptTonsHint(c.text);
        EXPECT_EQ(hint.text, c.hint);
        EXPECT_EQ(hint.invalid, c.invalid);
    }
}

TEST(ReceiptTons, StoredTonnageShowsAsTheCodeTyped)
{
    const std::pair<double, const char*> cases[] = {
        {11.315, "11315"}, {11.3155, "11.316"}, {12, "12000"}, {0.85, "850"},
        {2000, "2000"},    {2500.5, "2500500"}, {0, "0"},      {11.30004, "11.3"},
    };
    for (const auto& [tons, text] : cases) {
        SCOPED_TRACE(tons);
        EXPECT_EQ(receiptTonsFieldText(tons), text);
    }
}

TEST_F(ReceiptDraft, ANewReceiptTakesTheSettingsDefaults)
{
    BVStore::registerSettingsDefaults();
    BVStore::setDefaultSalePriceT(850);
    BVStore::setDefaultSalePriceUnit(0);
    BVStore::setDefaultPriceUnit(3);
    const BVReceiptDraft draft = newReceiptDraft(1000);
    EXPECT_EQ(draft.recordId.size(), 36u);
    EXPECT_NE(newReceiptDraft(1000).recordId, draft.recordId);
    EXPECT_EQ(draft.ts, 1000);
    EXPECT_EQ(draft.salePriceT, 850);
    EXPECT_EQ(draft.salePriceUnit, 0);
    EXPECT_EQ(draft.chiManualUnit, 3);
    EXPECT_EQ(draft.chiManualT, 0);
    EXPECT_EQ(draft.tonsText, "");
    EXPECT_FALSE(draft.linkedInvoiceId);
}

TEST_F(ReceiptDraft, AStoredRecordIsReadTolerantly)
{
    const Json record = {{"id", "R1"},
                         {"ts", "1700000000"},
                         {"tonsSold", 11.315},
                         {"salePriceT", 850},
                         {"salePriceUnit", 7},
                         {"linkedInvoiceId", "INV"},
                         {"chiLines", {{{"amount", 5}, {"included", 1}}, 3, "x"}},
                         {"chiManualT", "40"},
                         {"chiManualUnit", 2},
                         {"imageFile", "R1.jpg"},
                         {"note", 5},
                         {"houseName", "Nhà A"}};
    const BVReceiptDraft draft = receiptDraftFromRecord(record);
    EXPECT_EQ(draft.recordId, "R1");
    EXPECT_EQ(draft.ts, 1700000000);
    EXPECT_EQ(draft.tonsText, "11315");
    EXPECT_EQ(draft.salePriceUnit, 0) << "a unit outside 0..3 selects 0";
    EXPECT_EQ(draft.linkedInvoiceId, "INV");
    EXPECT_EQ(draft.chiLines, Json::array({{{"amount", 5}, {"included", 1}}})) << "object lines only";
    EXPECT_EQ(draft.chiManualT, 40);
    EXPECT_EQ(draft.chiManualUnit, 2);
    EXPECT_EQ(draft.imageFile, "R1.jpg");
    EXPECT_FALSE(draft.imageDriveId);
    EXPECT_EQ(draft.note, "");
    EXPECT_EQ(draft.houseName, "Nhà A");

    // Unlinked: no lines even when some are stored; no id: a new one.
    const BVReceiptDraft manual =
        receiptDraftFromRecord({{"linkedInvoiceId", nullptr}, {"chiLines", {{{"amount", 5}}}}});
    EXPECT_FALSE(manual.linkedInvoiceId);
    EXPECT_TRUE(manual.chiLines.empty());
    EXPECT_EQ(manual.recordId.size(), 36u);
}

TEST_F(ReceiptDraft, TheRecordHasExactlyTheFormsKeys)
{
    BVReceiptDraft draft;
    draft.recordId = "R1";
    draft.ts = 1700000000.5;
    draft.tonsText = "11315";
    draft.salePriceT = 850;
    draft.salePriceUnit = 0;
    draft.chiManualT = 40;
    draft.chiManualUnit = 2;
    draft.note = "  ghi chú \n";
    draft.houseName = " \tNhà A\n";

    const Json manual = receiptRecord(draft);
    EXPECT_EQ(manual, (Json{{"id", "R1"},
                            {"ts", 1700000000.5},
                            {"tonsSold", 11.315},
                            {"salePriceT", 850.0},
                            {"salePriceUnit", 0},
                            {"linkedInvoiceId", nullptr},
                            {"chiLines", Json::array()},
                            {"chiManualT", 40.0},
                            {"chiManualUnit", 2},
                            {"imageFile", nullptr},
                            {"note", "  ghi chú \n"},
                            {"houseName", "Nhà A"}}));

    draft.linkedInvoiceId = "INV";
    draft.chiLines = Json::array({{{"sectionKey", "anuong"}, {"amount", 300000.0}, {"included", 1}}});
    draft.imageFile = "R1.jpg";
    draft.imageDriveId = "D1";
    const Json linked = receiptRecord(draft);
    EXPECT_EQ(linked["linkedInvoiceId"], "INV");
    EXPECT_EQ(linked["chiLines"], draft.chiLines);
    EXPECT_EQ(linked["chiManualT"], 40.0) << "kept while linked";
    EXPECT_EQ(linked["imageFile"], "R1.jpg");
    EXPECT_EQ(linked["imageDriveId"], "D1");
    EXPECT_EQ(linked.size(), 13u);
}

TEST_F(ReceiptDraft, SummaryFollowsTheCostSource)
{
    BVReceiptDraft draft;
    draft.tonsText = "10000";
    draft.salePriceT = 85;
    draft.salePriceUnit = 1; // 850,000 đ a tonne
    draft.chiManualT = 2;
    draft.chiManualUnit = 3;
    BVReceiptSummary s = receiptSummary(draft);
    EXPECT_DOUBLE_EQ(s.tons, 10);
    EXPECT_DOUBLE_EQ(s.revenue, 8500000);
    EXPECT_DOUBLE_EQ(s.chi, 2000000);
    EXPECT_DOUBLE_EQ(s.profit, 6500000);

    draft.linkedInvoiceId = "INV";
    draft.chiLines = Json::array({{{"amount", 9000000.0}, {"included", true}},
                                  {{"amount", 1000000.0}, {"included", 0}},
                                  {{"amount", 500000.0}}});
    s = receiptSummary(draft);
    EXPECT_DOUBLE_EQ(s.chi, 9000000);
    EXPECT_DOUBLE_EQ(s.profit, -500000);

    // The store computes the same figures from the saved record.
    Json stored = receiptRecord(draft);
    BVStore::recomputeRevenue(stored);
    EXPECT_DOUBLE_EQ(stored["revenue"].get<double>(), s.revenue);
    EXPECT_DOUBLE_EQ(stored["chi"].get<double>(), s.chi);
}

// What the live summary shows is what the store keeps of the saved record, whatever was typed.
TEST_F(ReceiptDraft, SummaryShowsWhatIsStored)
{
    struct Case {
        const char* name;
        const char* tons;
        double price;
        int unit;
        double chi;
        double tonsKept, revenue, chiKept, profit;
    };
    const Case cases[] = {
        {"2,500 t typed are kept as 2.5 t", "2500,0", 1, 3, 0, 2.5, 2.5e6, 0, 2.5e6},
        {"a price typed as 1e308 in Triệu", "1000", 1e308, 3, 0, 1, 0, 0, 0},
        {"a price beyond the money texts", "1000", 99999999999999999999.0, 0, 0, 1, 0, 0, 0},
        {"a hand-typed cost of 1e308", "1000", 1, 0, 1e308, 1, 1000, 0, 1000},
        {"negative figures are kept as typed", "1000", -5, 0, -1, 1, -5000, -1000, -4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BVReceiptDraft draft = typedDraft(c.tons, c.price, c.unit, c.chi);
        const BVReceiptSummary s = receiptSummary(draft);
        EXPECT_DOUBLE_EQ(s.tons, c.tonsKept);
        EXPECT_DOUBLE_EQ(s.revenue, c.revenue);
        EXPECT_DOUBLE_EQ(s.chi, c.chiKept);
        EXPECT_DOUBLE_EQ(s.profit, c.profit);
        Json stored = receiptRecord(draft);
        BVStore::recomputeRevenue(stored);
        EXPECT_EQ(stored["tonsSold"], s.tons);
        EXPECT_EQ(stored["revenue"], s.revenue);
        EXPECT_EQ(stored["chi"], s.chi);
        EXPECT_EQ(stored["profit"], s.profit);
    }
}

TEST_F(ReceiptDraft, ASaveIsRefusedWithoutTonnageOrWithAnAmountTooLargeToKeep)
{
    const char* noTons = "Chưa nhập số tấn";
    const char* revenue = "Doanh thu quá lớn";
    const char* chi = "Tổng chi quá lớn";
    const char* profit = "Lãi quá lớn";
    struct Case {
        const char* name;
        const char* tons;
        double price;
        int unit;
        double chi;
        int chiUnit;
        const char* refusal;   // null: saved
        double linkedLine = 0; // not 0: two ticked lines of this amount
    };
    const Case cases[] = {
        {"ordinary", "11315", 850, 0, 5000, 0, nullptr},
        {"a price of 0 and no cost", "11315", 0, 0, 0, 0, nullptr},
        {"negative price and cost", "11315", -5, 0, -5, 0, nullptr},
        {"no tonnage", "", 850, 0, 0, 0, noTons},
        {"no tonnage comes first", "0", 1e308, 3, 0, 0, noTons},
        {"negative tonnage", "-5", 850, 0, 0, 0, noTons},
        {"a price of 1e308 in Triệu", "1000", 1e308, 3, 0, 0, revenue},
        {"a price beyond the money texts", "1000", 99999999999999999999.0, 0, 0, 0, revenue},
        {"tons × price beyond the money texts", "1999,5", 5e9, 3, 0, 0, revenue},
        {"the largest revenue", "1000", 9.2e12, 3, 0, 0, nullptr},
        {"a hand-typed cost of 1e308", "1000", 1, 0, 1e308, 0, chi},
        {"linked lines beyond the money texts", "1000", 1, 0, 0, 0, chi, 6e18},
        {"a profit beyond the money texts", "1000", 9e12, 3, -9e12, 3, profit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVReceiptDraft draft = typedDraft(c.tons, c.price, c.unit, c.chi, c.chiUnit);
        if (c.linkedLine != 0) {
            draft.linkedInvoiceId = "INV";
            draft.chiLines = Json::array({{{"amount", c.linkedLine}, {"included", true}},
                                          {{"amount", c.linkedLine}, {"included", 1}}});
        }
        const auto refusal = receiptSaveRefusal(draft);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << refusal->title;
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->title, c.refusal);
    }
    const auto tons = receiptSaveRefusal(BVReceiptDraft{});
    ASSERT_TRUE(tons);
    EXPECT_EQ(tons->message, "Nhập mã cân trên phiếu (tổng số kg) để tính doanh thu.");
}

} // namespace

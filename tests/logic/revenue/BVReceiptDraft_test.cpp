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
        {"12x", 12, "Mã chưa đúng — chỉ gồm số và chữ T, vd: 6545", true},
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

} // namespace

// A receipt's cost: lines from the linked invoice, their ticks, the sum, linking and unlinking, and
// the invoice button's title.
#include "BVReceiptCosts.h"
#include "BVReceiptDraft.h"
#include "BVStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ReceiptCosts = KavoliTest;

Json invoiceWithSubtotals()
{
    return {{"id", "INV"},
            {"ts", 1700000000.0},
            {"subtotals",
             {{"muncua", 5000000.0}, {"anuong", 0.4}, {"xangdau", -0.5}, {"laimay", 300000.0}, {"can", 0}}},
            {"includeInTotal", {{"laimay", false}}},
            {"sections", {{"muncua", {{{"name", "Nhà Ánh"}}}}}}};
}

TEST_F(ReceiptCosts, LinesComeFromSubtotalsOfHalfADongOrMoreInSectionOrder)
{
    const Json lines = receiptChiLinesFromInvoice(invoiceWithSubtotals());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Json{{"sectionKey", "muncua"},
                              {"sectionTitle", "Mùn cưa"},
                              {"amount", 5000000.0},
                              {"included", true}}));
    EXPECT_EQ(lines[1]["sectionKey"], "xangdau");
    EXPECT_EQ(lines[1]["amount"], -0.5) << "sign kept";
    EXPECT_EQ(lines[2]["sectionKey"], "laimay");
    EXPECT_EQ(lines[2]["included"], false) << "as the invoice counts it";
    EXPECT_TRUE(receiptChiLinesFromInvoice({{"subtotals", "x"}}).empty());
}

// The cost the receipt's summary shows with these lines linked.
double linkedChi(const Json& lines)
{
    BVReceiptDraft draft;
    draft.linkedInvoiceId = "INV";
    draft.chiLines = lines;
    return receiptSummary(draft).chi;
}

TEST_F(ReceiptCosts, TicksTapAndSelectAll)
{
    Json lines = receiptChiLinesFromInvoice(invoiceWithSubtotals());
    EXPECT_DOUBLE_EQ(linkedChi(lines), 4999999.5);
    receiptToggleLine(lines[0]);
    EXPECT_EQ(lines[0]["included"], 0) << "a tap writes the integer";
    receiptToggleLine(lines[2]);
    EXPECT_EQ(lines[2]["included"], 1);
    EXPECT_DOUBLE_EQ(linkedChi(lines), 299999.5);
    receiptSetAllLines(lines, true);
    for (const Json& line : lines)
        EXPECT_EQ(line["included"], true);
    receiptSetAllLines(lines, false);
    EXPECT_DOUBLE_EQ(linkedChi(lines), 0);
    // A missing flag counts as not included; any truth value counts.
    EXPECT_DOUBLE_EQ(linkedChi({{{"amount", 2.0}}, {{"amount", 3.0}, {"included", "yes"}}, 7}), 3);
}

TEST_F(ReceiptCosts, LinkingRebuildsTheLinesAndOnlyAPresetTakesTheDate)
{
    BVReceiptDraft draft;
    draft.ts = 5;
    draft.chiManualT = 12;
    const Json invoice = invoiceWithSubtotals();
    receiptLinkInvoice(draft, invoice, false);
    EXPECT_EQ(draft.linkedInvoiceId, "INV");
    EXPECT_EQ(draft.ts, 5);
    receiptSetAllLines(draft.chiLines, false);
    receiptLinkInvoice(draft, invoice, false);
    EXPECT_EQ(draft.chiLines, receiptChiLinesFromInvoice(invoice))
        << "the same invoice again resets the ticks";
    receiptLinkInvoice(draft, invoice, true);
    EXPECT_EQ(draft.ts, 1700000000.0);
    receiptUnlink(draft);
    EXPECT_FALSE(draft.linkedInvoiceId);
    EXPECT_TRUE(draft.chiLines.empty());
    EXPECT_EQ(draft.chiManualT, 12);
    EXPECT_DOUBLE_EQ(receiptSummary(draft).chi, 12000);
}

TEST_F(ReceiptCosts, InvoiceButtonTitles)
{
    const std::string number = BVStore::invoiceNumberForDate(1700000000.0);
    Json unnamed = invoiceWithSubtotals();
    unnamed["sections"]["muncua"][0]["name"] = "";
    struct Case {
        const char* name;
        std::optional<std::string> linked;
        Json invoice;
        std::string title;
    };
    const Case cases[] = {
        {"manual", std::nullopt, Json(), "Không chọn — nhập chi tay  ›"},
        {"named", "INV", invoiceWithSubtotals(), number + " — Nhà Ánh  ›"},
        {"empty name", "INV", unnamed, number + "  ›"},
        {"no rows", "INV", Json{{"ts", 1700000000.0}}, number + "  ›"},
        {"gone", "OLD", Json(), "Chuyến đã lưu (không còn trong lịch sử)  ›"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receiptInvoiceButtonTitle(c.linked, c.invoice), c.title);
    }
}

} // namespace

/*
 * Pins the results of the kernel's decision functions: payment and role codes, filtered sums, sync
 * actions, report ranges, export masks, the stylesheet text and the house-list constants. Tables
 * local to a test pair inputs with expected results, and no state passes from one test to the
 * next. Flags are plain ints, so several rows pass values such as -5 or 9 to show that non-zero
 * means set. Outputs are often preset to -1, a value no expected result has, so that an output
 * left unwritten is caught.
 */
#include "bv_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

TEST(PaymentCodes, ExactTextsOnly)
{
    // Matching is exact on case and blanks, and each function knows one word: "debt" gives status
    // 1, "cash" gives method 1. Other text, empty text and null give 0 for both.
    const struct {
        const char* text;
        int status, method;
    } cases[] = {
        {"debt", 1, 0}, {"cash", 0, 1}, {"Debt", 0, 0}, {"debt ", 0, 0}, {"CASH", 0, 0},
        {"paid", 0, 0}, {"ck", 0, 0},   {"", 0, 0},     {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(bv_payment_status_code(c.text), c.status);
        EXPECT_EQ(bv_payment_method_code(c.text), c.method);
    }
    // The initial codes invert their flag: a set flag gives 0 and a clear one gives 1. The -2
    // shows that non-zero counts as set for the method.
    EXPECT_EQ(bv_payment_initial_status(1), 0);
    EXPECT_EQ(bv_payment_initial_status(0), 1);
    EXPECT_EQ(bv_payment_initial_method(-2), 0);
    EXPECT_EQ(bv_payment_initial_method(0), 1);
}

TEST(Totals, FilteredByStatus)
{
    const double values[] = {100, 20, 3};
    const int statuses[] = {1, 0, 2};
    // Filter 1 takes only status 1. Filter 0 takes the remaining statuses, so status 2 is
    // included: 20 + 3 = 23 with count 2. A filter that is neither, such as 7 or -1, sums all
    // three values to 123.
    const struct {
        int filter;
        double sum;
        int count;
    } cases[] = {{1, 100, 1}, {0, 23, 2}, {7, 123, 3}, {-1, 123, 3}};
    for (const auto& c : cases) {
        int count = -1;
        EXPECT_DOUBLE_EQ(bv_sum_totals_filtered(values, statuses, 3, c.filter, &count), c.sum) << c.filter;
        EXPECT_EQ(count, c.count) << c.filter;
        EXPECT_DOUBLE_EQ(bv_sum_totals_filtered(values, statuses, 3, c.filter, nullptr), c.sum);
    }
    int count = -1;
    // A null array or a negative length must give a sum of 0 and still write the count. Filter 7
    // is used because it would otherwise accept all rows, so the 0 can only come from the bad
    // argument.
    EXPECT_EQ(bv_sum_totals_filtered(nullptr, statuses, 3, 7, &count), 0);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(bv_sum_totals_filtered(values, nullptr, 3, 7, &count), 0);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(bv_sum_totals_filtered(values, statuses, -4, 7, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(Totals, FlaggedAndGrandTotal)
{
    const double values[] = {100, 20, 3, 0.5};
    // The -5 counts as set, so the flagged sum is 100 + 3 = 103 and the unflagged one is 20 + 0.5
    // = 20.5.
    const int flags[] = {1, 0, -5, 0};
    int count = -1;
    EXPECT_DOUBLE_EQ(bv_sum_flagged(values, flags, 4, 1, &count), 103);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(bv_sum_flagged(values, flags, 4, 9, &count), 103) << "any non-zero wanted flag is true";
    EXPECT_DOUBLE_EQ(bv_sum_flagged(values, flags, 4, 0, &count), 20.5);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(bv_sum_flagged(nullptr, flags, 4, 1, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(bv_sum_flagged(values, flags, 0, 1, &count), 0);

    double other = -1;
    // One pass splits the values in two: the flagged sum is returned and the rest goes to the
    // output. Without flags the whole 123.5 is returned and the output is written as 0.
    EXPECT_DOUBLE_EQ(bv_grand_total(values, flags, 4, &other), 103);
    EXPECT_DOUBLE_EQ(other, 20.5);
    EXPECT_DOUBLE_EQ(bv_grand_total(values, nullptr, 4, &other), 123.5) << "no flags: every value counts";
    EXPECT_DOUBLE_EQ(other, 0);
    other = -1;
    EXPECT_DOUBLE_EQ(bv_grand_total(nullptr, flags, 4, &other), 0);
    EXPECT_DOUBLE_EQ(other, 0);
    other = -1;
    EXPECT_DOUBLE_EQ(bv_grand_total(values, flags, -1, &other), 0);
    EXPECT_DOUBLE_EQ(other, 0);
}

TEST(Totals, InvoiceDebtSaleAndProfit)
{
    const double houses[] = {500, 70, 9};
    const int statuses[] = {1, 0, 1};
    // With the first argument set, the invoice total is the debt and the houses are ignored. With
    // it clear, only houses of status 1 count: 500 + 9 = 509.
    EXPECT_DOUBLE_EQ(bv_invoice_debt(1, houses, statuses, 3, 2000), 2000) << "an owed invoice owes its total";
    EXPECT_DOUBLE_EQ(bv_invoice_debt(0, houses, statuses, 3, 2000), 509);
    EXPECT_DOUBLE_EQ(bv_invoice_debt(0, nullptr, statuses, 3, 2000), 0);
    EXPECT_DOUBLE_EQ(bv_invoice_debt(0, houses, statuses, 0, 2000), 0);
    EXPECT_DOUBLE_EQ(bv_sale_revenue(1, 10.5, 1000), 10500);
    EXPECT_DOUBLE_EQ(bv_sale_revenue(0, 10.5, 1000), 0);
    // Both functions subtract the second argument from the first, and a loss stays negative
    // instead of being held at 0.
    EXPECT_DOUBLE_EQ(bv_profit(1000, 1500), -500);
    EXPECT_DOUBLE_EQ(bv_real_profit(1500, 1000), 500);
}

TEST(Roles, CodesAndWhatEachAllows)
{
    // The first flag outranks the second, so (1, 1) gives 0 just as (1, 0) does.
    EXPECT_EQ(bv_role_code(1, 0), 0);
    EXPECT_EQ(bv_role_code(1, 1), 0);
    EXPECT_EQ(bv_role_code(0, 1), 1);
    EXPECT_EQ(bv_role_code(0, 0), 2);

    const struct {
        const char* text;
        // Unknown, empty and null text fall to 3, the code that the next table denies everything.
        // A misspelt role therefore gains no rights.
        int code;
    } texts[] = {{"owner", 0}, {"editor", 1}, {"viewer", 2}, {"pending", 3},
                 {"Owner", 3}, {"owner ", 3}, {"", 3},       {nullptr, 3}};
    for (const auto& t : texts)
        EXPECT_EQ(bv_cloud_role_code(t.text), t.code) << (t.text ? t.text : "null");

    const struct {
        // Role 2 may read data but not edit or write. Codes outside 0 to 2, negative ones
        // included, are refused all three rights.
        int role, canEdit, allowsData, canWrite;
    } roles[] = {{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 0, 1, 0}, {3, 0, 0, 0}, {-1, 0, 0, 0}, {INT32_MIN, 0, 0, 0}};
    for (const auto& r : roles) {
        SCOPED_TRACE(r.role);
        EXPECT_EQ(bv_role_can_edit(r.role), r.canEdit);
        EXPECT_EQ(bv_cloud_role_allows_data(r.role), r.allowsData);
        EXPECT_EQ(bv_cloud_role_can_write(r.role), r.canWrite);
    }
}

TEST(Sync, ActionOfACycle)
{
    // A server value of zero or less gives 3 when there are changes or data, else 0, whatever
    // known holds. A server ahead of known gives 1 even with local changes, as in 6/5 with changes
    // 1. Equal values give 2 with changes and 0 without; data alone does not matter there.
    const struct {
        int64_t server, known;
        int changes, data, action;
    } cases[] = {
        {0, 0, 0, 0, 0}, {0, 0, 1, 0, 3}, {0, 4, 0, 1, 3}, {-1, 0, 0, 1, 3}, {INT64_MIN, 0, 0, 0, 0},
        {5, 5, 0, 1, 0}, {6, 5, 1, 1, 1}, {6, 5, 0, 0, 1}, {5, 5, 1, 0, 2},  {5, 5, 1, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bv_cloud_sync_action(c.server, c.known, c.changes, c.data), c.action)
            << c.server << "/" << c.known << " changes " << c.changes << " data " << c.data;
    }
    // The result is 1 only when the status is 401 and both flags are set; clearing either flag or
    // using 403 gives 0.
    EXPECT_EQ(bv_cloud_auth_failure_is_real(401, 1, 1), 1);
    EXPECT_EQ(bv_cloud_auth_failure_is_real(401, 0, 1), 0);
    EXPECT_EQ(bv_cloud_auth_failure_is_real(401, 1, 0), 0);
    EXPECT_EQ(bv_cloud_auth_failure_is_real(403, 1, 1), 0);
    // The value is 4294967697, whose low 32 bits are 401, so a cast to a 32-bit int before the
    // comparison would wrongly match.
    EXPECT_EQ(bv_cloud_auth_failure_is_real(401 + (int64_t(1) << 32), 1, 1), 0)
        << "no narrowing of the status";
    // A clear first flag gives 0 even if the second is set; otherwise the second chooses between 1
    // and 2.
    EXPECT_EQ(bv_settings_source(0, 1), 0);
    EXPECT_EQ(bv_settings_source(1, 1), 1);
    EXPECT_EQ(bv_settings_source(1, 0), 2);
}

TEST(Reports, RangeScopesAndExportChoices)
{
    // The end must lie after the start, by at most 31622400 inclusive; one more is refused. The
    // NAN row matters because comparisons with it are false, so a test that only rejects bad
    // ranges would let it pass.
    const struct {
        double start, end;
        int valid;
    } ranges[] = {
        {1000, 1000 + 31622400, 1},
        {1000, 1000 + 31622401, 0},
        {1000, 1001, 1},
        {1000, 1000, 0},
        {1000, 999, 0},
        {0, NAN, 0},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(bv_custom_range_valid(r.start, r.end), r.valid) << r.end - r.start;

    // Both arrays are indexed by scope, so they need seven entries to match the loop from 0 to 6.
    const int monthlyPrompt[] = {0, 0, 1, 0, 0, 1, 0};
    const int yearlyToggle[] = {0, 0, 0, 0, 0, 1, 0};
    for (int scope = 0; scope <= 6; ++scope) {
        EXPECT_EQ(bv_aggregate_scope_monthly_prompt(scope), monthlyPrompt[scope]) << scope;
        EXPECT_EQ(bv_aggregate_scope_yearly_toggle_visible(scope), yearlyToggle[scope]) << scope;
    }

    // The mask adds 1 for monthly, 2 for yearly, 4 for receipts, and 8 when monthly or yearly is
    // set. Monthly with receipts is 1 + 4 + 8 = 13. The final block is visible exactly in the rows
    // where the 8 is present.
    const struct {
        int monthly, yearly, receipts, mask, finalBlock;
    } exports[] = {
        {0, 0, 0, 0, 0}, {1, 0, 1, 13, 1}, {0, 1, 0, 10, 1},
        {0, 0, 1, 4, 0}, {1, 1, 1, 15, 1}, {-1, 0, 0, 9, 1},
    };
    for (const auto& e : exports) {
        EXPECT_EQ(bv_export_section_mask(e.monthly, e.yearly, e.receipts), e.mask);
        EXPECT_EQ(bv_export_final_block_visible(e.monthly, e.yearly), e.finalBlock);
    }
}

TEST(Exports, WorkbookStylesheet)
{
    char b[1024];
    bv_excel_styles_xml(b, sizeof b);
    const std::string xml = b;
    // The exact length is pinned because the buffer sizes below are derived from it.
    EXPECT_EQ(xml.size(), 904u);
    // Searching backwards from position 0 can match only at index 0, which makes this a
    // starts-with test.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet ", 0),
              0u);
    EXPECT_NE(xml.find("<font><b/><sz val=\"16\"/><name val=\"Times New Roman\"/></font>"),
              std::string::npos);
    EXPECT_NE(
        xml.find("<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"),
        std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 23), "</cellXfs></styleSheet>");

    char small[100];
    bv_excel_styles_xml(small, sizeof small);
    EXPECT_EQ(std::string(small), xml.substr(0, 99));
    // 904 characters and the terminator fit exactly; one byte less must drop the last character,
    // not the terminator.
    char exact[905];
    bv_excel_styles_xml(exact, sizeof exact);
    EXPECT_EQ(std::string(exact), xml);
    char oneShort[904];
    bv_excel_styles_xml(oneShort, sizeof oneShort);
    EXPECT_EQ(std::string(oneShort), xml.substr(0, 903));
}

TEST(Exports, DriveOrderAndRawSpaces)
{
    char b[64];
    bv_drive_order_by_value(b, sizeof b);
    // The blank is already escaped, so the value can go into a query as it stands.
    EXPECT_STREQ(b, "modifiedTime%20desc");
    EXPECT_EQ(bv_url_has_raw_space("https://x/files?q=a b"), 1);
    EXPECT_EQ(bv_url_has_raw_space("https://x/files?q=a%20b"), 0);
    EXPECT_EQ(bv_url_has_raw_space(""), 0);
    EXPECT_EQ(bv_url_has_raw_space(nullptr), 0);
}

TEST(HouseLists, KeysAndConstants)
{
    EXPECT_STREQ(bv_saved_houses_key(), "savedHouses");
    EXPECT_STREQ(bv_saved_sell_houses_key(), "savedSellHouses");
    EXPECT_EQ(bv_house_lists_are_separate(), 1);
    EXPECT_EQ(bv_muncua_house_list(), 0);
    EXPECT_EQ(bv_revenue_house_list(), 1);
    EXPECT_EQ(bv_sell_houses_initial_count(), 0);
    const char* name = "  Nhà Dầu ";
    // Compares pointers, not text: the same pointer must come back, which proves that the outer
    // blanks are neither trimmed nor copied away.
    EXPECT_EQ(bv_revenue_house_name_kept(name), name);
    EXPECT_EQ(bv_settings_house_card_initial_collapsed(), 1);
    EXPECT_EQ(bv_settings_house_card_toggle(1), 0);
    EXPECT_EQ(bv_settings_house_card_toggle(-3), 0);
    EXPECT_EQ(bv_settings_house_card_toggle(0), 1);
}

} // namespace

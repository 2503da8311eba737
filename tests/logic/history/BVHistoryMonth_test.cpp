// The history's month: totals, filters, search, house debts, debt figures and the costs kept
// outside invoice totals, on a fixture month of October 2026.
#include "BVHistoryMonth.h"
#include "HistoryMonthFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fx = history_fixture;

// Flattens the day sections into one list of ids in display order, so a single comparison pins
// both which rows are there and how they are sorted. A row without an id would show up as an empty
// text.
std::vector<std::string> rowIds(const BVHistoryMonth& m)
{
    std::vector<std::string> ids;
    for (const DaySection& s : m.sections)
        for (const Json& inv : s.items)
            ids.push_back(inv.value("id", ""));
    return ids;
}

// Pulls one text field out of each line, keeping the order. A missing key and an empty text both
// come out as "", so tests that care about the difference must look at the line itself.
std::vector<std::string> values(const Json& lines, const char* key)
{
    std::vector<std::string> out;
    for (const Json& line : lines)
        out.push_back(line.value(key, ""));
    return out;
}

using Ids = std::vector<std::string>;

class HistoryMonthTest : public KavoliTest {
  protected:
    // Builds October from fresh copies of the stored lists on each call, so no case depends on
    // what an earlier one did. Only the filter, query and direction vary; the default direction
    // puts the newest day first.
    BVHistoryMonth build(BVPaymentFilter filter, const std::string& query, bool ascending = false)
    {
        return buildHistoryMonth(fx::invoices(), fx::revenues(), {fx::october(), filter, query, ascending});
    }
};

TEST_F(HistoryMonthTest, FiltersAndQueriesChooseRowsHouseDebtsAndCostsOutside)
{
    struct Case {
        const char* name;
        BVPaymentFilter filter;
        const char* query;
        // Invoice ids, newest first: B (21/10 14:05), A (21/10 08:30), D (12/10), C (05/10).
        Ids rows;
        // Names of houses still owed on invoices that are themselves paid. In the fixture only
        // Hưng Thịnh on C qualifies; B's owed houses belong to an owed invoice and get no line.
        Ids houses;
        Ids costsOutside; // section titles
        // In this table the summary is shown when an owed invoice or a house line is listed, and
        // also under the Owed filter when nothing matches, as in the "nha dau" case with zero
        // owed.
        bool summaryShown;
        // Counts owed invoices among the rows, not owed houses: "hung thinh" lists one house line
        // but gives 0 here.
        int owedCount;
    };
    using F = BVPaymentFilter;
    // Rows obey both filter and query. Costs outside follow the query but not the filter, so "owed
    // only" still lists the costs of the paid C and D. House lines are searched by their own name
    // or invoice number: "nha dau" finds C through its other house and leaves out the Hưng Thịnh
    // line, while "20261005" finds both.
    const Case cases[] = {
        {"everything",
         F::All,
         "",
         {"B", "A", "D", "C"},
         {"Hưng Thịnh"},
         {"Ăn uống", "Cân", "Khác", "Chi phí"},
         true,
         1},
        {"owed only", F::Owed, "", {"B"}, {"Hưng Thịnh"}, {"Ăn uống", "Cân", "Khác", "Chi phí"}, true, 1},
        {"paid only", F::Paid, "", {"A", "D", "C"}, {}, {"Ăn uống", "Cân", "Khác", "Chi phí"}, false, 0},
        {"house name without marks", F::All, "nha dau", {"A", "C"}, {}, {"Cân", "Khác"}, false, 0},
        {"house name in capitals", F::All, "NHÀ DẦU", {"A", "C"}, {}, {"Cân", "Khác"}, false, 0},
        {"house of an owed invoice", F::All, "bao loc", {"B"}, {}, {}, true, 1},
        {"day and month", F::All, "21/10", {"B", "A"}, {}, {}, true, 1},
        {"day, month and short year", F::All, "05/10/26", {"C"}, {}, {"Cân", "Khác"}, false, 0},
        {"time of day", F::All, "14:05", {"B"}, {}, {}, true, 1},
        {"invoice number", F::All, "PC-20261012", {"D"}, {}, {"Ăn uống"}, false, 0},
        {"number finds the house line too",
         F::All,
         "20261005",
         {"C"},
         {"Hưng Thịnh"},
         {"Cân", "Khác"},
         true,
         0},
        {"owed house by name", F::All, "hung thinh", {"C"}, {"Hưng Thịnh"}, {"Cân", "Khác"}, true, 0},
        {"owed filter keeps the house line",
         F::Owed,
         "hung thinh",
         {},
         {"Hưng Thịnh"},
         {"Cân", "Khác"},
         true,
         0},
        {"owed filter with nothing owed", F::Owed, "nha dau", {}, {}, {"Cân", "Khác"}, true, 0},
        {"nothing matches", F::All, "xyz", {}, {}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BVHistoryMonth m = build(c.filter, c.query);
        // Tells about the whole store, not about the rows, so it stays true even for the query
        // that matches nothing.
        EXPECT_TRUE(m.hasAnyInvoices);
        // The month total ignores both the filter and the query.
        EXPECT_DOUBLE_EQ(m.monthTotal, 6900000);
        // A, B, C and D count: 3,000,000 + 1,500,000 + 2,000,000 + 400,000 gives the total above.
        // E at 23:59 on 30 September and F at 00:00 on 1 November test the two edges of the month.
        EXPECT_EQ(m.monthCount, 4u);
        EXPECT_EQ(rowIds(m), c.rows);
        EXPECT_EQ(values(m.houseLines, "name"), c.houses);
        EXPECT_EQ(values(m.chuaTinhLines, "sectionTitle"), c.costsOutside);
        EXPECT_EQ(m.debtSummaryShown, c.summaryShown);
        EXPECT_EQ(m.owedCount, c.owedCount);
        EXPECT_EQ(m.houseCount, static_cast<int>(c.houses.size()));
        // Costs outside do not make list content by themselves: the Owed filter with "nha dau"
        // yields "Cân" and "Khác", yet the list counts as empty.
        EXPECT_EQ(m.hasListContent(), !c.rows.empty() || !c.houses.empty());
    }
}

// The two debt sources must not overlap. B's houses come to 900,000 + 600,000, the same 1,500,000
// as its total, so adding them too would double that debt.
TEST_F(HistoryMonthTest, DebtFiguresAddOwedInvoicesAndOwedHousesOfPaidInvoices)
{
    const BVHistoryMonth m = build(BVPaymentFilter::All, "");
    EXPECT_DOUBLE_EQ(m.owedSum, 1500000); // B, whose own owed houses are not counted again
    EXPECT_DOUBLE_EQ(m.houseSum, 800000); // Hưng Thịnh on the paid invoice C
    EXPECT_DOUBLE_EQ(m.debtTotal(), 2300000);
    // Stops the test here if the list is empty, because the next checks index into it. C's second
    // house, Nhà Dầu, is paid and therefore gives no line.
    ASSERT_EQ(m.houseLines.size(), 1u);
    EXPECT_EQ(m.houseLines[0]["invoiceId"], "C");
    // The fixture stores no number on its invoices; this one follows from C's time, 05/10/2026
    // 07:00.
    EXPECT_EQ(m.houseLines[0]["invoiceNumber"], "PC-20261005-0700");
}

TEST_F(HistoryMonthTest, RowsAreGroupedByDayInEitherDirection)
{
    const BVHistoryMonth newest = build(BVPaymentFilter::All, "");
    // Four rows make three sections, since A and B share 21 October.
    ASSERT_EQ(newest.sections.size(), 3u);
    EXPECT_EQ(newest.sections[0].day, makeLocalDate(2026, 10, 21));
    EXPECT_EQ(newest.sections[1].day, makeLocalDate(2026, 10, 12));
    EXPECT_EQ(newest.sections[2].day, makeLocalDate(2026, 10, 5));

    const BVHistoryMonth oldest = build(BVPaymentFilter::All, "", true);
    // Ascending order also turns the rows within a day: A at 08:30 now comes before B at 14:05.
    EXPECT_EQ(rowIds(oldest), (Ids{"C", "D", "A", "B"}));
    ASSERT_EQ(oldest.sections.size(), 3u);
    EXPECT_EQ(oldest.sections[0].day, makeLocalDate(2026, 10, 5));
    EXPECT_EQ(oldest.sections[2].day, makeLocalDate(2026, 10, 21));
}

TEST_F(HistoryMonthTest, CostsOutsideMergeInvoiceSectionsWithUntickedReceiptLines)
{
    // The Paid filter lists the rows A, D, C, so D's excluded section precedes C's.
    const BVHistoryMonth m = build(BVPaymentFilter::Paid, "");
    const Json& lines = m.chuaTinhLines;
    ASSERT_EQ(lines.size(), 4u);
    // Invoice lines first, in the rows' order; R1's "Cân" repeats C's and is dropped.
    EXPECT_EQ(lines[0]["invoiceId"], "D");
    EXPECT_EQ(lines[1]["invoiceId"], "C");
    EXPECT_EQ(lines[1]["houseName"], "Hưng Thịnh");
    // The receipt's line keeps the receipt's own time, 22/10 10:00, but takes its number from the
    // linked invoice C. The stored line has no "included" key, which counts as unticked. Comparing
    // the whole object also rules out extra keys.
    const Json khac = {{"invoiceId", "C"},
                       {"ts", makeLocalDate(2026, 10, 22, 10, 0)},
                       {"invoiceNumber", "PC-20261005-0700"},
                       {"houseName", ""},
                       {"sectionTitle", "Khác"},
                       {"amount", 70000.0}};
    EXPECT_EQ(lines[2], khac);
    // R2 has no link, so id and number are empty texts rather than null, and its untitled line
    // falls back to "Chi phí".
    const Json untitled = {{"invoiceId", ""},           {"ts", makeLocalDate(2026, 10, 10, 16, 0)},
                           {"invoiceNumber", ""},       {"houseName", ""},
                           {"sectionTitle", "Chi phí"}, {"amount", 25000.0}};
    EXPECT_EQ(lines[3], untitled);
    // The repeated 50,000 is summed once, and the ticked "Xăng dầu" of 300,000 stays out, which
    // leaves 265,000.
    EXPECT_DOUBLE_EQ(m.chuaTinhSum, 120000 + 50000 + 70000 + 25000);
}

TEST_F(HistoryMonthTest, ReceiptLinesFollowTheirLinkAndSkipSmallOrTickedAmounts)
{
    const double oct = fx::october();
    const double day = makeLocalDate(2026, 10, 3, 9, 0);
    // Builds one receipt per case. A null time leaves the "ts" key out altogether instead of
    // storing a null, while a null link is stored as it is.
    auto receipt = [&](Json link, Json chiLines, Json ts) {
        Json r = {{"id", "R"}, {"linkedInvoiceId", std::move(link)}, {"chiLines", std::move(chiLines)}};
        if (!ts.is_null()) r["ts"] = std::move(ts);
        return r;
    };
    struct Case {
        const char* name;
        Json receipt;
        // When true, the searched ids play no part: those cases pass an empty list and still get
        // their lines.
        bool queryEmpty;
        // Ids of the invoices that the search covers. With a query, a receipt gives lines only if
        // its link is among them.
        std::vector<std::string> searched;
        Ids titles;
        Ids numbers;
    };
    // Each entry tries one rule: 0.4 is below the threshold, -0.5 reaches it by size, "yes" counts
    // as ticked, a bare text is passed over, and the text "250" reads as an amount while 0 counts
    // as unticked. Only b and d survive.
    const Json lines = Json::array(
        {Json{{"sectionTitle", "a"}, {"amount", 0.4}}, Json{{"sectionTitle", "b"}, {"amount", -0.5}},
         Json{{"sectionTitle", "c"}, {"amount", 100}, {"included", "yes"}}, "not a line",
         Json{{"sectionTitle", "d"}, {"amount", "250"}, {"included", 0}}});
    // The link to E shows that the invoice is looked up in the whole list, not just in the shown
    // month, since E is September's. The receipt's own time decides the month: one at the start of
    // 1 November, or with no time, gives nothing.
    const Case cases[] = {
        {"amounts of at least 0.5 either way, unticked only",
         receipt(nullptr, lines, day),
         true,
         {},
         {"b", "d"},
         {"", ""}},
        {"link to another month's invoice",
         receipt("E", lines, day),
         true,
         {},
         {"b", "d"},
         {"PC-20260930-2359", "PC-20260930-2359"}},
        {"link to an invoice that is gone", receipt("gone", lines, day), true, {}, {"b", "d"}, {"", ""}},
        {"with a query, no link takes no part", receipt(nullptr, lines, day), false, {"A"}, {}, {}},
        {"with a query, a link outside the search", receipt("C", lines, day), false, {"A"}, {}, {}},
        {"with a query, a link to a searched invoice",
         receipt("A", lines, day),
         false,
         {"A"},
         {"b", "d"},
         {"PC-20261021-0830", "PC-20261021-0830"}},
        {"an empty text is a link", receipt("", lines, day), false, {"A"}, {}, {}},
        {"cost lines that are not a list", receipt(nullptr, "lines", day), true, {}, {}, {}},
        {"receipt of another month", receipt(nullptr, lines, makeLocalDate(2026, 11, 1)), true, {}, {}, {}},
        {"receipt without a time", receipt(nullptr, lines, nullptr), true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the receipt step directly, so no invoice sections are merged in and the result
        // holds receipt lines alone.
        const Json out =
            receiptExcludedLines(Json::array({c.receipt}), fx::invoices(), oct, c.queryEmpty, c.searched);
        EXPECT_EQ(values(out, "sectionTitle"), c.titles);
        EXPECT_EQ(values(out, "invoiceNumber"), c.numbers);
    }
}

TEST_F(HistoryMonthTest, LinkedLineKeepsTheLinkAsInvoiceIdEvenWhenTheInvoiceIsGone)
{
    const Json receipt = {{"id", "R"},
                          {"ts", makeLocalDate(2026, 10, 3)},
                          {"linkedInvoiceId", "gone"},
                          {"chiLines", Json::array({Json{{"amount", 5}}})}};
    const Json out = receiptExcludedLines(Json::array({receipt}), Json::array(), fx::october(), true, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["invoiceId"], "gone");
    EXPECT_EQ(out[0]["invoiceNumber"], "");
    // Looks at the key itself, because reading it with a default could not tell an absent key from
    // an empty one.
    EXPECT_FALSE(out[0].contains("sectionKey"));
}

TEST_F(HistoryMonthTest, EmptyStoreAndEmptyMonth)
{
    const BVHistoryMonth none = buildHistoryMonth(Json::array(), Json::array(), {fx::october()});
    EXPECT_FALSE(none.hasAnyInvoices);
    EXPECT_EQ(none.monthCount, 0u);
    EXPECT_DOUBLE_EQ(none.monthTotal, 0);
    EXPECT_FALSE(none.debtSummaryShown);
    EXPECT_FALSE(none.hasListContent());
    EXPECT_TRUE(none.chuaTinhLines.empty());

    // The store has invoices but none in August, so the flag for any invoices and the flag for
    // list content must differ here.
    const BVHistoryMonth august = buildHistoryMonth(fx::invoices(), fx::revenues(),
                                                    {makeLocalDate(2026, 8, 1), BVPaymentFilter::All, ""});
    EXPECT_TRUE(august.hasAnyInvoices);
    EXPECT_FALSE(august.hasListContent());
}

TEST_F(HistoryMonthTest, TolerantReadsOfOddRecords)
{
    // The bare text is neither counted nor a cause of failure, "12.5" as text adds 12.5 to the
    // total, and receipts that are not a list act as none.
    Json invoices = Json::array({"not an invoice", Json{{"id", 7}, {"ts", "1792547100"}, {"total", "12.5"}}});
    const BVHistoryMonth m = buildHistoryMonth(invoices, Json("not a list"), {fx::october()});
    // "ts" as text reads by its leading number: 21/10/2026 08:45 local time.
    EXPECT_EQ(m.monthCount, 1u);
    EXPECT_DOUBLE_EQ(m.monthTotal, 12.5);
    EXPECT_EQ(m.sections.size(), 1u);
}

TEST(HistoryMonthSpan, DatesInTheShownMonth)
{
    struct Case {
        double ts;
        bool in;
    };
    const double oct = makeLocalDate(2026, 10, 1);
    // The month runs from its first second up to, but not including, the first second of the next.
    // The same month of another year is outside.
    const Case cases[] = {
        {makeLocalDate(2026, 10, 1), true},   {makeLocalDate(2026, 10, 31, 23, 59, 59), true},
        {makeLocalDate(2026, 11, 1), false},  {makeLocalDate(2026, 10, 1) - 1, false},
        {makeLocalDate(2025, 10, 15), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateInMonth(c.ts, oct), c.in) << formatDate(c.ts, "dd/MM/yyyy HH:mm");
}

TEST(HistoryMonthYearRange, WheelYearsRunFromTheEarliestInvoiceToNextYear)
{
    struct Case {
        const char* name;
        Json invoices;
        double shown;
        // The current time is passed in rather than read from the clock, so the expected years do
        // not shift with the day the test runs.
        double now;
        int startYear, endYear, shownMonth, shownYear;
    };
    const Json of2021 =
        Json::array({Json{{"ts", makeLocalDate(2021, 6, 1)}}, Json{{"ts", makeLocalDate(2024, 1, 1)}}});
    // The end is next year or the shown year, whichever is later: with now in 2025 it is 2026, but
    // paging to 2028 stretches it to 2028. The start likewise moves back to 2019 when the shown
    // month lies before the earliest invoice, so the shown year is within the range in each case.
    // Months count from 1.
    const Case cases[] = {
        {"no invoices", Json::array(), makeLocalDate(2025, 3, 1), makeLocalDate(2025, 3, 9), 2025, 2026, 3,
         2025},
        {"an invoice of 2021", of2021, makeLocalDate(2024, 7, 1), makeLocalDate(2025, 5, 1), 2021, 2026, 7,
         2024},
        {"paged three years ahead", of2021, makeLocalDate(2028, 2, 1), makeLocalDate(2025, 5, 1), 2021, 2028,
         2, 2028},
        {"paged back before every invoice", of2021, makeLocalDate(2019, 12, 1), makeLocalDate(2025, 5, 1),
         2019, 2026, 12, 2019},
        // 1 January 1970 00:00 UTC is already 1970 at UTC+7.
        {"an invoice without a time", Json::array({Json::object()}), makeLocalDate(2025, 1, 1),
         makeLocalDate(2025, 1, 1), 1970, 2026, 1, 2025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BVMonthYearRange r = monthYearRange(c.invoices, c.shown, c.now);
        EXPECT_EQ(r.startYear, c.startYear);
        EXPECT_EQ(r.endYear, c.endYear);
        EXPECT_EQ(r.shownMonth, c.shownMonth);
        EXPECT_EQ(r.shownYear, c.shownYear);
    }
}

} // namespace

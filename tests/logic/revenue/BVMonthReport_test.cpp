// The report of a range: rows, totals and the costs kept outside profit, the breakdowns and the
// presets, on small record sets and on the store.
#include "BVMonthReport.h"

#include "BVStore.h"
#include "RevenueFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace revenue_fixture;
using Texts = std::vector<std::string>;

// Report over prepared records, without the store. The three texts are fillers for tests that look
// at rows and totals.
Json report(const Records& r, double from, double to)
{
    return BVMonthReport::reportFrom(*r.index, from, to, "T", "P", "F");
}

TEST(MonthReport, RangeIsHalfOpenForReceiptsAndInvoiceSections)
{
    // The tonnages 1, 2, 4 and 8 and the costs 10000, 20000 and 40000 add up differently for every
    // choice of records, so a wrong total tells which record slipped in or fell out.
    const double from = at(2025, 3, 1), to = at(2025, 4, 1);
    const Records r(
        Json::array({invoice("AtFrom", from, {{"can", 10000}}), invoice("AtTo", to, {{"can", 20000}}),
                     invoice("Before", from - 1, {{"can", 40000}})}),
        Json::array({receipt("R0", from, 1, 100, 10), receipt("R1", to - 60, 2, 100, 20),
                     receipt("R2", to, 4, 100, 40), receipt("R3", from - 1, 8, 100, 80)}));
    const Json rep = report(r, from, to);
    // The receipt at from is in and the one at to is out. Newest comes first, so the receipt one
    // minute before the end leads.
    EXPECT_EQ(column(rep["revenueRows"], "dateStr"), (Texts{"31/03/2025 23:59", "01/03/2025 00:00"}));
    EXPECT_EQ(column(rep["excludedRows"], "invoiceNumber"), (Texts{"PC-20250301-0000"}));
    // R0 and R1 count: 1 × 100 + 2 × 100 = 300 of revenue, and 10 + 20 = 30 of costs.
    EXPECT_EQ(rep["totalRevenue"], 300.0);
    EXPECT_EQ(rep["totalChi"], 30.0);
    EXPECT_EQ(rep["totalExcluded"], 10000.0);
}

TEST(MonthReport, HasExactlyTheTenKeysAndCopiesTheReceiptsStoredValues)
{
    const double day = at(2025, 5, 5, 14, 30);
    Json odd = receipt("R1", day, 2.5, 1000000, 300000);
    odd["profit"] = 42; // a stale stored profit is copied, but never summed
    // A receipt with nothing but an id and a time must still give a full row, with 0.0 for each
    // absent number. It is a minute older than the other, so it comes second.
    Json bare{{"id", "R2"}, {"ts", day - 60}};
    const Records r(Json::array(), Json::array({odd, bare}));
    const Json rep =
        BVMonthReport::reportFrom(*r.index, at(2025, 5, 1), at(2025, 6, 1), "Tiêu đề", "Kỳ", "tep");

    std::vector<std::string> keys;
    for (const auto& [key, value] : rep.items())
        keys.push_back(key);
    // The list is compared whole, so an added or renamed key fails here as well as a dropped one.
    EXPECT_EQ(keys, (Texts{"excludedBySection", "excludedRows", "fileBase", "period", "revenueRows", "title",
                           "totalChi", "totalExcluded", "totalProfit", "totalRevenue"}));
    EXPECT_EQ(rep["title"], "Tiêu đề");
    EXPECT_EQ(rep["period"], "Kỳ");
    EXPECT_EQ(rep["fileBase"], "tep");
    EXPECT_EQ(rep["revenueRows"][0], (Json{{"dateStr", "05/05/2025 14:30"},
                                           {"tons", 2.5},
                                           {"price", 1000000.0},
                                           {"revenue", 2500000.0},
                                           {"chi", 300000.0},
                                           {"profit", 42.0}}));
    EXPECT_EQ(rep["revenueRows"][1], (Json{{"dateStr", "05/05/2025 14:29"},
                                           {"tons", 0.0},
                                           {"price", 0.0},
                                           {"revenue", 0.0},
                                           {"chi", 0.0},
                                           {"profit", 0.0}}));
    EXPECT_EQ(rep["totalRevenue"], 2500000.0);
    EXPECT_EQ(rep["totalChi"], 300000.0);
    // 2500000 - 300000 = 2200000: the total is worked out from revenue and costs, while the row
    // above still shows the stored 42.
    EXPECT_EQ(rep["totalProfit"], 2200000.0);
}

// A receipt's cost line is listed as excluded unless its flag reads as true. True, 1 and "true"
// do; false, 0, null, an object or no flag at all do not. The amount is judged by its size without
// the sign: 0.4 is left out, 0.5 is listed, and -0.6 is listed too.
TEST(MonthReport, ReceiptCostLinesCountUnlessTickedAndAtLeastHalfADong)
{
    struct Case {
        const char* name;
        Json line;
        bool listed;
    };
    const Case cases[] = {
        {"no flag", chiLine("Khác", 300000), true},
        {"ticked", chiLine("Khác", 300000, true), false},
        {"ticked by the form's 1", chiLine("Khác", 300000, 1), false},
        {"ticked as text", chiLine("Khác", 300000, "true"), false},
        {"unticked", chiLine("Khác", 300000, false), true},
        {"unticked by 0", chiLine("Khác", 300000, 0), true},
        {"null flag", Json{{"sectionTitle", "Khác"}, {"amount", 300000}, {"included", nullptr}}, true},
        {"object flag", chiLine("Khác", 300000, Json::object()), true},
        {"under half a đồng", chiLine("Khác", 0.4), false},
        {"half a đồng", chiLine("Khác", 0.5), true},
        {"a refund", chiLine("Khác", -0.6), true},
        {"no amount", Json{{"sectionTitle", "Khác"}}, false},
        {"not an object", Json("Khác 300000"), false},
    };
    const double day = at(2025, 5, 5, 9, 0);
    for (const Case& c : cases) {
        const Records r(Json::array(),
                        Json::array({receipt("R", day, 1, 1, 0, nullptr, Json::array({c.line}))}));
        const Json rows = report(r, at(2025, 5, 1), at(2025, 6, 1))["excludedRows"];
        EXPECT_EQ(rows.size(), c.listed ? 1u : 0u) << c.name;
        // EXPECT_EQ does not stop the case, so the size is tested again before the first row is
        // read.
        if (c.listed && rows.size() == 1) {
            EXPECT_EQ(rows[0]["dayStr"], "05/05/2025") << c.name;
            // The receipt has no link to an invoice, so there is no number to show.
            EXPECT_EQ(rows[0]["invoiceNumber"], "") << c.name;
            EXPECT_EQ(rows[0]["amount"], numberForKey(c.line, "amount")) << c.name;
        }
    }
}

// Keeps a cost from being counted twice. A receipt's line gives way only when the linked invoice
// already has a row of the same title in this report; with another title, or with the invoice
// outside the range, the line stays.
TEST(MonthReport, ReceiptLinesAreDroppedOnlyWhenTheirInvoiceListsTheSameSection)
{
    const double from = at(2025, 5, 1), to = at(2025, 6, 1);
    const double xTs = at(2025, 5, 3, 8, 15), outsideTs = at(2025, 4, 20, 7, 0);
    struct Case {
        const char* name;
        Json link;
        Json lines;
        Texts rows; // invoiceNumber|sectionTitle|amount
    };
    // Each expectation starts with X's own row, since X lies in the range and invoice rows come
    // before receipt rows. The number is made from the invoice's time, so 3 May 2025 08:15 gives
    // PC-20250503-0815. An invoice outside the range still lends its number to the line, while a
    // link that finds nothing leaves the number empty. Equal lines on one receipt are both kept,
    // and a line without a text title is shown as "Chi phí".
    const Case cases[] = {
        {"same title as X's excluded section",
         "X",
         Json::array({chiLine("Cân", 50000)}),
         {"PC-20250503-0815|Cân|50000.0"}},
        {"another title",
         "X",
         Json::array({chiLine("Khác", 70000)}),
         {"PC-20250503-0815|Cân|50000.0", "PC-20250503-0815|Khác|70000.0"}},
        {"X outside the range",
         "Outside",
         Json::array({chiLine("Cân", 50000)}),
         {"PC-20250503-0815|Cân|50000.0", "PC-20250420-0700|Cân|50000.0"}},
        {"deleted invoice",
         "Gone",
         Json::array({chiLine("Cân", 50000)}),
         {"PC-20250503-0815|Cân|50000.0", "|Cân|50000.0"}},
        {"link that is not a text",
         7,
         Json::array({chiLine("Cân", 50000)}),
         {"PC-20250503-0815|Cân|50000.0", "|Cân|50000.0"}},
        {"two equal lines on one receipt",
         nullptr,
         Json::array({chiLine("Khác", 1000), chiLine("Khác", 1000)}),
         {"PC-20250503-0815|Cân|50000.0", "|Khác|1000.0", "|Khác|1000.0"}},
        {"untitled line",
         nullptr,
         Json::array({Json{{"amount", 9000}}, Json{{"amount", 8000}, {"sectionTitle", 5}}}),
         {"PC-20250503-0815|Cân|50000.0", "|Chi phí|9000.0", "|Chi phí|8000.0"}},
    };
    for (const Case& c : cases) {
        const Records r(Json::array({invoice("X", xTs, {{"can", 50000}}),
                                     invoice("Outside", outsideTs, {{"can", 50000}})}),
                        Json::array({receipt("R", at(2025, 5, 9), 1, 1, 0, c.link, c.lines)}));
        Texts rows;
        // Kept in a variable because the loop below runs over a reference into it; looping
        // directly over an element of the returned temporary could leave that reference dangling.
        const Json rep = report(r, from, to);
        // dump writes a floating-point 50000 as "50000.0", so the comparison also checks that
        // amounts are stored as doubles.
        for (const Json& row : rep["excludedRows"])
            rows.push_back(row["invoiceNumber"].get<std::string>() + "|" +
                           row["sectionTitle"].get<std::string>() + "|" + row["amount"].dump());
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

TEST(MonthReport, OrdersReceiptsAndInvoicesNewestFirstAndSectionsLargestFirst)
{
    // The receipts are stored as 3, 30 and 10 May, so neither the stored order nor its reverse
    // passes for newest first.
    const Records r(
        Json::array({invoice("Old", at(2025, 5, 2, 7), {{"khac", 100000}}),
                     // Store section order within an invoice: "anuong" stands before "khac".
                     invoice("New", at(2025, 5, 20, 7), {{"khac", 150000}, {"anuong", 200000}})}),
        Json::array({receipt("A", at(2025, 5, 3), 1, 1, 0), receipt("C", at(2025, 5, 30), 1, 1, 0),
                     receipt("B", at(2025, 5, 10), 1, 1, 0)}));
    const Json rep = report(r, at(2025, 5, 1), at(2025, 6, 1));
    EXPECT_EQ(column(rep["revenueRows"], "dateStr"),
              (Texts{"30/05/2025 00:00", "10/05/2025 00:00", "03/05/2025 00:00"}));
    EXPECT_EQ(column(rep["excludedRows"], "sectionTitle"), (Texts{"Ăn uống", "Khác", "Khác"}));
    EXPECT_EQ(column(rep["excludedRows"], "dayStr"), (Texts{"20/05/2025", "20/05/2025", "02/05/2025"}));
    // The sums per section are ordered by amount, not by the rows: "Khác" has 150000 + 100000 =
    // 250000 and goes ahead of "Ăn uống" with 200000, although the rows above begin with "Ăn
    // uống".
    EXPECT_EQ(rep["excludedBySection"],
              (Json::array({Json{{"sectionTitle", "Khác"}, {"amount", 250000.0}},
                            Json{{"sectionTitle", "Ăn uống"}, {"amount", 200000.0}}})));
    EXPECT_EQ(rep["totalExcluded"], 450000.0);
}

TEST(MonthReport, ALinkFindsTheFirstStoredInvoiceOfItsId)
{
    // Two invoices share the id and the second is the newer, so the expected number of 1 May shows
    // that stored order decides, not time. Neither has a cost section, which leaves the receipt's
    // line as the single row.
    const Records r(
        Json::array({invoice("X", at(2025, 5, 1, 6, 0)), invoice("X", at(2025, 5, 2, 6, 0))}),
        Json::array({receipt("R", at(2025, 5, 9), 1, 1, 0, "X", Json::array({chiLine("Khác", 5000)}))}));
    EXPECT_EQ(column(report(r, at(2025, 5, 1), at(2025, 6, 1))["excludedRows"], "invoiceNumber"),
              (Texts{"PC-20250501-0600"}));
}

TEST(MonthReport, AnEmptyOrReversedRangeHasNoRowsAndZeroTotals)
{
    const Records r(Json::array({invoice("X", at(2025, 5, 3), {{"can", 5000}})}),
                    Json::array({receipt("R", at(2025, 5, 3), 1, 100, 10)}));
    // The first range is reversed, with the records' day between its two ends. The second starts
    // and ends at the very moment of the records, which a range that included its end would pick
    // up.
    for (auto [from, to] :
         {std::pair{at(2025, 6, 1), at(2025, 5, 1)}, std::pair{at(2025, 5, 3), at(2025, 5, 3)}}) {
        const Json rep = report(r, from, to);
        EXPECT_EQ(rep["totalRevenue"], 0.0);
        EXPECT_EQ(rep["totalExcluded"], 0.0);
        EXPECT_TRUE(rep["revenueRows"].empty());
        EXPECT_TRUE(rep["excludedRows"].empty());
        EXPECT_TRUE(BVMonthReport::monthlyBreakdownFrom(*r.index, from, to).empty());
        EXPECT_TRUE(BVMonthReport::yearlyBreakdownFrom(*r.index, from, to).empty());
    }
}

// ---- Breakdowns ----

TEST(MonthReport, MonthlyBreakdownClipsItsEndsAndLeavesOutMonthsWithoutReceipts)
{
    // April has an excluded cost but no receipt, so it must give no slice. The two receipts of 100
    // tons lie just outside the range, one a minute before its start and one exactly at its end,
    // and would show at once in the tonnage.
    const Records r(Json::array({invoice("Apr", at(2025, 4, 10), {{"can", 5000}})}),
                    Json::array({receipt("MarOut", at(2025, 3, 14, 23, 59), 100, 1, 0),
                                 receipt("MarIn", at(2025, 3, 15), 1, 10, 2),
                                 receipt("MarIn2", at(2025, 3, 31), 2, 10, 3),
                                 receipt("MayIn", at(2025, 5, 9, 23), 4, 10, 5),
                                 receipt("MayOut", at(2025, 5, 10), 100, 1, 0)}));
    const Json slices = BVMonthReport::monthlyBreakdownFrom(*r.index, at(2025, 3, 15), at(2025, 5, 10));
    // March adds up 1 + 2 = 3 tons, 30 of revenue and 2 + 3 = 5 of costs, leaving 25. May has the
    // one receipt of 4 tons: 40 - 5 = 35.
    EXPECT_EQ(slices, (Json::array({Json{{"monthLabel", "Tháng 03/2025"},
                                         {"tons", 3.0},
                                         {"totalRevenue", 30.0},
                                         {"totalChi", 5.0},
                                         {"totalProfit", 25.0}},
                                    Json{{"monthLabel", "Tháng 05/2025"},
                                         {"tons", 4.0},
                                         {"totalRevenue", 40.0},
                                         {"totalChi", 5.0},
                                         {"totalProfit", 35.0}}})));
}

// The year's excluded costs cover all of its months, not just those listed under it: 5000 from
// July and 7000 from March make 12000, though July has no receipt and is absent from the months.
// 2026 has an invoice in the range but no receipt, so it gets no entry.
TEST(MonthReport, AYearWithReceiptsInOneMonthCountsTheWholeYearsExcludedCosts)
{
    const Records r(
        Json::array({invoice("Jul", at(2025, 7, 10), {{"can", 5000}}),
                     invoice("Mar", at(2025, 3, 2), {{"khac", 7000}}),
                     invoice("NextYear", at(2026, 2, 2), {{"khac", 100}})}),
        Json::array({receipt("A", at(2025, 3, 1), 1, 10, 1), receipt("B", at(2025, 3, 31, 23), 2, 10, 2)}));
    const Json years = BVMonthReport::yearlyBreakdownFrom(*r.index, at(2024, 6, 1), at(2026, 6, 1));
    // Inside a year the month label is "Tháng 3", without leading zero or year, unlike the "Tháng
    // 03/2025" of the monthly breakdown.
    EXPECT_EQ(years, (Json::array({Json{{"yearLabel", "Năm 2025"},
                                        {"tons", 3.0},
                                        {"totalRevenue", 30.0},
                                        {"totalChi", 3.0},
                                        {"totalProfit", 27.0},
                                        {"totalExcluded", 12000.0},
                                        {"months", Json::array({Json{{"monthLabel", "Tháng 3"},
                                                                     {"tons", 3.0},
                                                                     {"totalRevenue", 30.0},
                                                                     {"totalChi", 3.0},
                                                                     {"totalProfit", 27.0}}})}}})));
}

// The breakdowns visit only months that hold receipts; walking every calendar month of the range
// and keeping the slices with rows, as a plain reading of the rule would, must give the same.
TEST(MonthReport, BreakdownsMatchAWalkThroughEveryMonthOfTheRange)
{
    Json invoices = Json::array(), revenues = Json::array();
    // Steps of 23.5 days carry the 40 invoices from November 2023 into May 2026, past both ends of
    // the range below, and at changing hours. Every third invoice has no receipt, so the receipts
    // around it are 47 days apart. The "Cân" line repeats the linked invoice's own section, which
    // brings the rule against counting twice into the yearly sums.
    for (int i = 0; i < 40; ++i) {
        const double ts = at(2023, 11, 20) + i * 23.5 * 86400;
        invoices.push_back(invoice("I" + std::to_string(i), ts, {{"can", 1000.0 * i}}));
        if (i % 3 != 0)
            revenues.push_back(
                receipt("R" + std::to_string(i), ts + 3600, i, 10, i, "I" + std::to_string(i),
                        Json::array({chiLine("Khác", 100.0 * i), chiLine("Cân", 1000.0 * i)})));
    }
    const Records r(invoices, revenues);
    // Both ends fall inside a month, so the first and last slices are cut: January 2024 starts on
    // the 17th at noon and February 2026 ends as the 3rd begins.
    const double from = at(2024, 1, 17, 12), to = at(2026, 2, 3);

    Json walkedMonths = Json::array();
    // The cursor stays on month starts, so adding a month lands on the next one; the clipping is
    // done in the arguments and leaves the cursor as it was for the label.
    for (double cursor = startOfMonth(from); cursor < to; cursor = addMonths(cursor, 1)) {
        const Json slice = BVMonthReport::reportFrom(*r.index, std::max(cursor, from),
                                                     std::min(addMonths(cursor, 1), to), "", "", "");
        if (slice["revenueRows"].empty()) continue;
        // The report has no total of tons, so it is added up from the rows.
        double tons = 0;
        for (const Json& row : slice["revenueRows"])
            tons += row["tons"].get<double>();
        walkedMonths.push_back(Json{{"monthLabel", "Tháng " + BVMonthReport::fmt("MM/yyyy", cursor)},
                                    {"tons", tons},
                                    {"totalRevenue", slice["totalRevenue"]},
                                    {"totalChi", slice["totalChi"]},
                                    {"totalProfit", slice["totalProfit"]}});
    }
    const Json monthly = BVMonthReport::monthlyBreakdownFrom(*r.index, from, to);
    EXPECT_EQ(monthly, walkedMonths);
    // Guards the comparison above: two empty lists would be equal as well.
    EXPECT_GT(monthly.size(), 10u);

    const Json years = BVMonthReport::yearlyBreakdownFrom(*r.index, from, to);
    ASSERT_EQ(years.size(), 3u);
    for (const Json& year : years) {
        // "ă" takes two bytes in UTF-8, so "Năm" is four bytes long and the text from index 4 is "
        // 2024"; stoi skips the leading space.
        const int y = std::stoi(year["yearLabel"].get<std::string>().substr(4));
        // The calendar year is clipped to the range in the same way as the months, so 2024 is
        // counted from 17 January and 2026 up to 3 February.
        const Json whole = BVMonthReport::reportFrom(*r.index, std::max(at(y, 1, 1), from),
                                                     std::min(at(y + 1, 1, 1), to), "", "", "");
        EXPECT_EQ(year["totalExcluded"], whole["totalExcluded"]) << y;
        EXPECT_EQ(year["totalRevenue"], whole["totalRevenue"]) << y;
        std::size_t listed = 0;
        // The full labels end in the year, as in "Tháng 03/2025", and each match adds true as 1.
        // The year must list exactly as many months as the walk found for it.
        for (const Json& month : walkedMonths)
            listed += month["monthLabel"].get<std::string>().ends_with(std::to_string(y));
        EXPECT_EQ(year["months"].size(), listed) << y;
    }
}

// ---- Presets and the store ----

class MonthReportStore : public KavoliTest {};

TEST_F(MonthReportStore, PresetsCoverTheirCalendarMonthAndDay)
{
    // The receipts sit on the edges of the periods: the first and last minute of January, the
    // first of February, and the midnights that open 5 and 6 May.
    ASSERT_TRUE(BVStore::saveRevenues(Json::array(
        {receipt("Jan1", at(2025, 1, 1), 1, 10, 0), receipt("Jan31", at(2025, 1, 31, 23, 59), 2, 10, 0),
         receipt("Feb1", at(2025, 2, 1), 4, 10, 0), receipt("May5", at(2025, 5, 5, 0, 0), 8, 10, 0),
         receipt("May6", at(2025, 5, 6), 16, 10, 0)})));
    // Any moment of the month will do as the argument. The two January receipts give (1 + 2) × 10
    // = 30, and the one at midnight on 1 February stays out.
    const Json month = BVMonthReport::reportForMonthContaining(at(2025, 1, 31, 23, 59));
    EXPECT_EQ(month["title"], "BÁO CÁO THU – LÃI");
    EXPECT_EQ(month["period"], "Tháng 01/2025");
    EXPECT_EQ(month["fileBase"], "bao-cao-thang-01-2025");
    EXPECT_EQ(month["totalRevenue"], 30.0);

    // Asked for at 14:00, the day still runs from its own midnight to the next: the receipt at
    // 00:00 counts, 8 × 10 = 80, and the one on 6 May does not.
    const Json day = BVMonthReport::reportForDay(at(2025, 5, 5, 14, 0));
    EXPECT_EQ(day["title"], "BÁO CÁO THU – LÃI");
    EXPECT_EQ(day["period"], "Ngày 05/05/2025");
    EXPECT_EQ(day["fileBase"], "bao-cao-ngay-05-05-2025");
    EXPECT_EQ(day["totalRevenue"], 80.0);
}

TEST_F(MonthReportStore, EachCallReadsTheStoreAsItIsNow)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json::array({receipt("A", at(2025, 1, 2), 1, 10, 0)})));
    EXPECT_EQ(BVMonthReport::reportForMonthContaining(at(2025, 1, 2))["totalRevenue"], 10.0);
    // The added receipt has a price of 0, so the revenue would stay at 10 with or without it; the
    // row count is what shows that the second call saw the write and did not reuse the first
    // result.
    ASSERT_TRUE(BVStore::upsertRevenue(receipt("B", at(2025, 1, 3), 1, 0, 0)));
    EXPECT_EQ(BVMonthReport::reportForMonthContaining(at(2025, 1, 2))["revenueRows"].size(), 2u);
}

TEST_F(MonthReportStore, AMissingOrUnreadableDataFileReadsAsAnEmptyStore)
{
    // The pass with no contents writes no file at all; the other puts text that cannot be parsed
    // in its place. Both must give a complete report with zero totals, not an exception or absent
    // keys.
    for (const char* contents : {"", "{ not json"}) {
        if (*contents) writeText(BVStore::syncFilePath(), contents);
        // This form takes no index and reads the store itself. The texts passed in come back
        // unchanged even when there is nothing to report.
        const Json rep = BVMonthReport::reportFrom(0, at(2030, 1, 1), "Tất cả", "P", "f");
        EXPECT_EQ(rep["title"], "Tất cả");
        EXPECT_EQ(rep["totalRevenue"], 0.0);
        EXPECT_EQ(rep["totalProfit"], 0.0);
        EXPECT_EQ(rep["totalExcluded"], 0.0);
        EXPECT_TRUE(rep["revenueRows"].empty());
        EXPECT_TRUE(rep["excludedBySection"].empty());
        EXPECT_TRUE(rep["excludedRows"].empty());
        EXPECT_TRUE(BVMonthReport::monthlyBreakdownFrom(0, at(2030, 1, 1)).empty());
    }
}

} // namespace

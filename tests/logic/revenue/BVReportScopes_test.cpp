// The report scopes: each row's range and texts, the custom range's check, all data up to the
// latest record, and the options step's copy of a report.
#include "BVReportScopes.h"

#include "BVStore.h"
#include "RevenueFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace revenue_fixture;
using S = BVReportScope;
using Next = BVReportNextStep;

// What one scope should yield. The end is exclusive: it is the midnight after the last day
// covered, so 15 January runs from the 15th to the 16th at 00:00.
struct Row {
    S scope;
    double start, end;
    const char* title;
    const char* period;
    const char* fileBase;
    Next next;
    bool yearScope;
};

// Uses the picked time as both the first and the last day, so the custom range here covers a
// single day, and passes 0 as the latest record, so all data ends with today. A scope without a
// range stops the remaining rows, because ASSERT_TRUE returns from this helper.
void expectRows(double picked, double now, const std::vector<Row>& rows)
{
    for (const Row& want : rows) {
        const auto got = reportScopeRange({want.scope, picked, picked, now, 0});
        ASSERT_TRUE(got) << want.fileBase;
        EXPECT_EQ(got->start, want.start) << want.fileBase;
        EXPECT_EQ(got->end, want.end) << want.fileBase;
        EXPECT_EQ(got->title, want.title) << want.fileBase;
        EXPECT_EQ(got->period, want.period) << want.fileBase;
        EXPECT_EQ(got->fileBase, want.fileBase);
        EXPECT_EQ(got->next, want.next) << want.fileBase;
        EXPECT_EQ(got->isYearScope, want.yearScope) << want.fileBase;
    }
}

// Heads only the viewed month and the single day; the other scopes carry the total title below.
constexpr const char* kMonth = "BÁO CÁO THU – LÃI";
constexpr const char* kTotal = "BÁO CÁO TỔNG THU – LÃI";

TEST(ReportScopes, EveryRowForADayInJanuary)
{
    // The 10:30 must drop out: ranges start at midnight or on the first of a month or year. Only
    // the year and all data go on to the options step, and only the year counts as a year scope.
    const double picked = at(2025, 1, 15, 10, 30);
    const double now = at(2025, 1, 20, 22, 0);
    expectRows(picked, now,
               {
                   {S::ViewedMonth, at(2025, 1, 1), at(2025, 2, 1), kMonth, "Tháng 01/2025",
                    "bao-cao-thang-01-2025", Next::FormatSheet, false},
                   {S::Day, at(2025, 1, 15), at(2025, 1, 16), kMonth, "Ngày 15/01/2025",
                    "bao-cao-ngay-15-01-2025", Next::FormatSheet, false},
                   {S::AggregateDay, at(2025, 1, 15), at(2025, 1, 16), kTotal, "Ngày 15/01/2025",
                    "bao-cao-tong-ngay-15-01-2025", Next::FormatSheet, false},
                   {S::AggregateMonth, at(2025, 1, 1), at(2025, 2, 1), kTotal, "Tháng 01/2025",
                    "bao-cao-tong-thang-01-2025", Next::FormatSheet, false},
                   {S::AggregateYear, at(2025, 1, 1), at(2026, 1, 1), kTotal, "Năm 2025",
                    "bao-cao-tong-nam-2025", Next::OptionsStep, true},
                   // Counted from today, across the turn of the year.
                   {S::LastThreeMonths, at(2024, 11, 1), at(2025, 2, 1), kTotal,
                    "3 tháng gần nhất (11/2024 – 01/2025)", "bao-cao-tong-3-thang-11-2024", Next::FormatSheet,
                    false},
                   {S::CustomRange, at(2025, 1, 15), at(2025, 1, 16), kTotal, "15/01/2025 – 15/01/2025",
                    "bao-cao-tong-15-01-2025_15-01-2025", Next::FormatSheet, false},
                   {S::AllData, 0, at(2025, 1, 21), kTotal, "Tất cả dữ liệu", "bao-cao-tong-tat-ca",
                    Next::OptionsStep, false},
               });
}

TEST(ReportScopes, EveryRowOnALeapDay)
{
    // One minute before midnight still belongs to 29 February, and the day after it is 1 March.
    const double picked = at(2024, 2, 29, 23, 59);
    // Today is a 31st at exactly 00:00. All data still covers the whole day and ends on 1 June,
    // and three months back must start on 1 March although the months between differ in length.
    const double now = at(2024, 5, 31, 0, 0);
    expectRows(picked, now,
               {
                   {S::ViewedMonth, at(2024, 2, 1), at(2024, 3, 1), kMonth, "Tháng 02/2024",
                    "bao-cao-thang-02-2024", Next::FormatSheet, false},
                   {S::Day, at(2024, 2, 29), at(2024, 3, 1), kMonth, "Ngày 29/02/2024",
                    "bao-cao-ngay-29-02-2024", Next::FormatSheet, false},
                   {S::AggregateDay, at(2024, 2, 29), at(2024, 3, 1), kTotal, "Ngày 29/02/2024",
                    "bao-cao-tong-ngay-29-02-2024", Next::FormatSheet, false},
                   {S::AggregateMonth, at(2024, 2, 1), at(2024, 3, 1), kTotal, "Tháng 02/2024",
                    "bao-cao-tong-thang-02-2024", Next::FormatSheet, false},
                   {S::AggregateYear, at(2024, 1, 1), at(2025, 1, 1), kTotal, "Năm 2024",
                    "bao-cao-tong-nam-2024", Next::OptionsStep, true},
                   {S::LastThreeMonths, at(2024, 3, 1), at(2024, 6, 1), kTotal,
                    "3 tháng gần nhất (03/2024 – 05/2024)", "bao-cao-tong-3-thang-03-2024", Next::FormatSheet,
                    false},
                   {S::CustomRange, at(2024, 2, 29), at(2024, 3, 1), kTotal, "29/02/2024 – 29/02/2024",
                    "bao-cao-tong-29-02-2024_29-02-2024", Next::FormatSheet, false},
                   {S::AllData, 0, at(2024, 6, 1), kTotal, "Tất cả dữ liệu", "bao-cao-tong-tat-ca",
                    Next::OptionsStep, false},
               });
}

TEST(ReportScopes, ACustomRangeSpansAtMost366DaysAndEndsAfterItStarts)
{
    struct Case {
        const char* name;
        double first, last;
        bool valid;
    };
    // Days are counted by the calendar with both ends included, whatever the hour. 18:00 to 06:00
    // on one date is one valid day, 1 January to 31 December 2024 is 366 days, and one day more
    // makes 367. From 1 March 2025 to 1 March 2026 is 365 + 1 = 366, so it passes too.
    const Case cases[] = {
        {"one day", at(2024, 3, 3, 18), at(2024, 3, 3, 6), true},
        {"a leap year, 366 days", at(2024, 1, 1), at(2024, 12, 31, 23), true},
        {"one day more", at(2024, 1, 1), at(2025, 1, 1), false},
        {"366 days across a common year", at(2025, 3, 1), at(2026, 3, 1), true},
        {"last day before the first", at(2024, 3, 3), at(2024, 3, 2, 23), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(customRangeValid(c.first, c.last), c.valid) << c.name;
        // The range must agree with the check: a refused pair gives no range at all, not a
        // shortened or swapped one.
        const auto range = reportScopeRange({S::CustomRange, c.first, c.last, 0, 0});
        EXPECT_EQ(range.has_value(), c.valid) << c.name;
    }
    // The texts name the last day the user picked, 31/12/2024, while the end is the midnight after
    // it, 01/01/2025.
    const auto year = reportScopeRange({S::CustomRange, at(2024, 1, 1, 9), at(2024, 12, 31, 9), 0, 0});
    ASSERT_TRUE(year);
    EXPECT_EQ(year->start, at(2024, 1, 1));
    EXPECT_EQ(year->end, at(2025, 1, 1));
    EXPECT_EQ(year->period, "01/01/2024 – 31/12/2024");
    EXPECT_EQ(year->fileBase, "bao-cao-tong-01-01-2024_31-12-2024");
}

TEST(ReportScopes, AllDataReachesPastARecordDatedInTheFuture)
{
    const double now = at(2025, 6, 10, 9);
    // A record later today does not move the end. One at 00:00 tomorrow does: with an exclusive
    // end of 11 June it would fall just outside, so the end moves on to the 12th.
    EXPECT_EQ(reportScopeRange({S::AllData, 0, 0, now, at(2025, 6, 10, 23, 59)})->end, at(2025, 6, 11));
    EXPECT_EQ(reportScopeRange({S::AllData, 0, 0, now, at(2025, 6, 11, 0, 0)})->end, at(2025, 6, 12));
    EXPECT_EQ(reportScopeRange({S::AllData, 0, 0, now, at(2027, 2, 3, 8)})->end, at(2027, 2, 4));
}

class ReportScopesStore : public KavoliTest {};

TEST_F(ReportScopesStore, TheLatestRecordIsTheLatestReceiptOrInvoice)
{
    // With nothing stored the answer is 0, which leaves today to set the end of the all-data
    // range.
    EXPECT_EQ(latestRecordDate(), 0);
    ASSERT_TRUE(
        BVStore::saveInvoices(Json::array({invoice("A", at(2025, 1, 1)), invoice("B", at(2026, 8, 1))})));
    EXPECT_EQ(latestRecordDate(), at(2026, 8, 1));
    // The receipt is later than both invoices and takes over. The text entry in the list is no
    // record and must be passed over without failing.
    ASSERT_TRUE(BVStore::saveRevenues(
        Json::array({receipt("R", at(2027, 1, 2, 3), 1, 1, 0), Json("not a receipt")})));
    EXPECT_EQ(latestRecordDate(), at(2027, 1, 2, 3));

    // A future receipt is in the all-data report.
    const auto all = reportScopeRange({S::AllData, 0, 0, at(2025, 6, 1), latestRecordDate()});
    ASSERT_TRUE(all);
    // Today is taken as June 2025 and the receipt is dated January 2027, so it shows up only
    // because the latest record stretched the range.
    const Json report = reportForScope(*all);
    EXPECT_EQ(report["revenueRows"].size(), 1u);
    EXPECT_EQ(report["title"], kTotal);
    EXPECT_EQ(report["fileBase"], "bao-cao-tong-tat-ca");
}

TEST_F(ReportScopesStore, TheOptionsStepAddsItsFlagsAndTheChosenBreakdownsToACopy)
{
    // The two receipts lie in different months and different years, so each breakdown has two
    // rows. January 2025, between them, has no record and gets no row.
    ASSERT_TRUE(BVStore::saveRevenues(
        Json::array({receipt("A", at(2024, 12, 2), 1, 10, 0), receipt("B", at(2025, 2, 2), 2, 10, 0)})));
    const auto all = reportScopeRange({S::AllData, 0, 0, at(2025, 6, 1), latestRecordDate()});
    const Json report = reportForScope(*all);
    EXPECT_FALSE(report.contains("showReceiptDetail"));

    // All data with the options as the dialog opens them.
    const Json opened = reportWithExportOptions(report, all->start, all->end, false, {true, false, false});
    EXPECT_EQ(opened["showMonthlyBreakdown"], true);
    // The yearly flag is a number while the other two are booleans. Json never holds a number
    // equal to a boolean, so these checks fix the type as well as the value.
    EXPECT_EQ(opened["showYearlyBreakdown"], 0);
    EXPECT_EQ(opened["showReceiptDetail"], false);
    EXPECT_EQ(opened["monthlyBreakdown"].size(), 2u);
    EXPECT_FALSE(opened.contains("yearlyBreakdown"));
    // The four new keys are the three flags and the monthly rows. With both breakdowns on, the
    // yearly rows make a fifth, and nothing else may be added.
    EXPECT_EQ(opened.size(), report.size() + 4);

    const Json both = reportWithExportOptions(report, all->start, all->end, false, {true, true, true});
    EXPECT_EQ(both["showYearlyBreakdown"], 1);
    EXPECT_EQ(both["yearlyBreakdown"].size(), 2u);
    EXPECT_EQ(both.size(), report.size() + 5);

    // A year scope never carries a yearly breakdown, whatever the switch says.
    const auto year = reportScopeRange({S::AggregateYear, at(2025, 3, 3), 0, 0, 0});
    // The true before the switches marks a year scope, and it overrides the yearly switch; the
    // monthly breakdown is absent because its own switch is off.
    const Json yearReport =
        reportWithExportOptions(reportForScope(*year), year->start, year->end, true, {false, true, true});
    EXPECT_EQ(yearReport["showYearlyBreakdown"], 0);
    EXPECT_EQ(yearReport["showMonthlyBreakdown"], false);
    EXPECT_FALSE(yearReport.contains("yearlyBreakdown"));
    EXPECT_FALSE(yearReport.contains("monthlyBreakdown"));
}

} // namespace

/*
 * Turns a picked scope and its dates into a half-open day range with display texts, builds the
 * report of that range, and adds the export dialog's choices to it. A request goes through
 * reportScopeRange, the resulting range through reportForScope, and its report, with the same
 * start and end, through reportWithExportOptions. For AllData the request must already hold
 * latestRecordDate(), because reportScopeRange itself does not read the store. Nothing is kept
 * between the calls.
 */
#include "BVReportScopes.h"

#include "BVMonthReport.h"
#include "BVRevenueIndex.h"
#include "Dates.h"
#include "bv_core.h"

#include <algorithm>

namespace {

std::string fmt(std::string_view pattern, double date)
{
    return BVMonthReport::fmt(pattern, date);
}

BVReportScopeRange row(BVReportScope scope, double start, double end, std::string title, std::string period,
                       std::string fileBase)
{
    BVReportScopeRange range;
    range.scope = scope;
    range.start = start;
    range.end = end;
    range.title = std::move(title);
    range.period = std::move(period);
    range.fileBase = std::move(fileBase);
    return range;
}

} // namespace

// Both days are cut to midnight and the last one is moved on by a day, so times of day do not
// matter and the last day counts in full. Picking 1 March twice gives 1 March 00:00 to 2 March
// 00:00, a range of one day.
bool customRangeValid(double firstDay, double lastDay)
{
    const double start = startOfDay(firstDay);
    const double end = addDays(startOfDay(lastDay), 1);
    return bv_custom_range_valid(start, end) == 1;
}

std::optional<BVReportScopeRange> reportScopeRange(const BVReportScopeRequest& request)
{
    const double date = request.date;
    switch (request.scope) {
    case BVReportScope::ViewedMonth: {
        const double start = startOfMonth(date);
        return row(request.scope, start, addMonths(start, 1), BVMonthReportTitle,
                   "Tháng " + fmt("MM/yyyy", start), "bao-cao-thang-" + fmt("MM-yyyy", start));
    }
    case BVReportScope::Day: {
        const double start = startOfDay(date);
        return row(request.scope, start, addDays(start, 1), BVMonthReportTitle,
                   "Ngày " + fmt("dd/MM/yyyy", start), "bao-cao-ngay-" + fmt("dd-MM-yyyy", start));
    }
    case BVReportScope::AggregateDay: {
        const double start = startOfDay(date);
        return row(request.scope, start, addDays(start, 1), BVAggregateReportTitle,
                   "Ngày " + fmt("dd/MM/yyyy", start), "bao-cao-tong-ngay-" + fmt("dd-MM-yyyy", start));
    }
    case BVReportScope::AggregateMonth: {
        const double start = startOfMonth(date);
        return row(request.scope, start, addMonths(start, 1), BVAggregateReportTitle,
                   "Tháng " + fmt("MM/yyyy", start), "bao-cao-tong-thang-" + fmt("MM-yyyy", start));
    }
    case BVReportScope::AggregateYear: {
        const double start = startOfYear(date);
        // Twelve calendar months lead to the next 1 January in leap years too, which a fixed
        // number of days would not.
        BVReportScopeRange range = row(request.scope, start, addMonths(start, 12), BVAggregateReportTitle,
                                       "Năm " + fmt("yyyy", start), "bao-cao-tong-nam-" + fmt("yyyy", start));
        // The year and all-data scopes ask for the options step; the other scopes keep the
        // default, FormatSheet.
        range.next = BVReportNextStep::OptionsStep;
        range.isYearScope = true;
        return range;
    }
    case BVReportScope::LastThreeMonths: {
        // Counts from now and ignores request.date. The running month is one of the three: with
        // now in May 2026, current is 1 May, start is 1 March and end is 1 June.
        const double current = startOfMonth(request.now);
        const double start = addMonths(current, -2);
        return row(request.scope, start, addMonths(current, 1), BVAggregateReportTitle,
                   "3 tháng gần nhất (" + fmt("MM/yyyy", start) + " – " + fmt("MM/yyyy", current) + ")",
                   "bao-cao-tong-3-thang-" + fmt("MM-yyyy", start));
    }
    case BVReportScope::CustomRange: {
        // The check does the same day arithmetic as the range below, so the range that is returned
        // is the one that was checked.
        if (!customRangeValid(date, request.lastDay)) return std::nullopt;
        return row(request.scope, startOfDay(date), addDays(startOfDay(request.lastDay), 1),
                   BVAggregateReportTitle,
                   fmt("dd/MM/yyyy", date) + " – " + fmt("dd/MM/yyyy", request.lastDay),
                   "bao-cao-tong-" + fmt("dd-MM-yyyy", date) + "_" + fmt("dd-MM-yyyy", request.lastDay));
    }
    case BVReportScope::AllData: {
        // Up to the end of today, or of the latest record's day when that lies later (the date
        // wheels allow future dates), so that "all data" leaves no record out.
        const double tomorrow = addDays(startOfDay(request.now), 1);
        // With no records latestRecord is 0, so this day lies far in the past and tomorrow wins.
        // With today 3 June and a latest record on 10 June, the end becomes 11 June at 00:00.
        const double afterLatest = addDays(startOfDay(request.latestRecord), 1);
        BVReportScopeRange range = row(request.scope, 0, std::max(tomorrow, afterLatest),
                                       BVAggregateReportTitle, "Tất cả dữ liệu", "bao-cao-tong-tat-ca");
        range.next = BVReportNextStep::OptionsStep;
        return range;
    }
    }
    // Each case above returns, so only a value outside the enum gets here. Without a default
    // label, compilers can warn when a new scope has no case.
    return std::nullopt;
}

double latestRecordDate()
{
    return BVRevenueIndex::ofStore()->latestDate();
}

// The two presets take just range.start, so changes to the end, title, period or fileBase of those
// ranges do not reach their reports. The other scopes pass all of these on.
Json reportForScope(const BVReportScopeRange& range)
{
    switch (range.scope) {
    case BVReportScope::ViewedMonth:
        return BVMonthReport::reportForMonthContaining(range.start);
    case BVReportScope::Day:
        return BVMonthReport::reportForDay(range.start);
    default:
        return BVMonthReport::reportFrom(range.start, range.end, range.title, range.period, range.fileBase);
    }
}

Json reportWithExportOptions(const Json& report, double start, double end, bool isYearScope,
                             const BVExportOptions& options)
{
    // Anything but an object is replaced by an empty object, so that the string keys below can be
    // written. The caller's report stays as it was.
    Json extended = report.is_object() ? report : Json::object();
    // A year scope overrides the dialog: with options.yearly true and isYearScope true, the flag
    // becomes 0 and no yearly breakdown is made.
    const bool yearly = options.yearly && !isYearScope;
    extended["showMonthlyBreakdown"] = options.monthly;
    // Stored as a number, while the other two switches are stored as booleans; readers of the
    // report meet both types.
    extended["showYearlyBreakdown"] = yearly ? 1 : 0;
    extended["showReceiptDetail"] = options.receipts;
    // A switch that is off skips the work of its breakdown and leaves any such key already in the
    // report alone.
    if (options.monthly) extended["monthlyBreakdown"] = BVMonthReport::monthlyBreakdownFrom(start, end);
    if (yearly) extended["yearlyBreakdown"] = BVMonthReport::yearlyBreakdownFrom(start, end);
    return extended;
}

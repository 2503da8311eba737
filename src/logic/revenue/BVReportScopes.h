#pragma once
// The report scopes of the export and aggregate sheets: each scope's range, title, period text and
// file base, the custom range's check, and the options step's extension of a report. Pure: the
// caller gives the picked dates and the clock.

#include "Json.h"

#include <optional>
#include <string>

inline constexpr char BVAggregateReportTitle[] = "BÁO CÁO TỔNG THU – LÃI";
// The alert of a custom range that is too long or ends before it starts.
inline constexpr char BVCustomRangeAlertTitle[] = "Khoảng ngày quá dài";
inline constexpr char BVCustomRangeAlertMessage[] =
    "Khoảng ngày tuỳ chọn tối đa 1 năm. Chọn lại khoảng ngắn hơn (ngày kết thúc phải sau ngày bắt đầu "
    "và trong vòng 1 năm).";

enum class BVReportScope {
    ViewedMonth,     // export sheet, "Báo cáo cả tháng đang xem"
    Day,             // export sheet, "Báo cáo 1 ngày…"
    AggregateDay,    // aggregate sheet, "1 ngày…"
    AggregateMonth,  // "1 tháng…"
    AggregateYear,   // "1 năm…"
    LastThreeMonths, // "3 tháng gần nhất"
    CustomRange,     // "Khoảng ngày tuỳ chọn… (tối đa 1 năm)"
    AllData,         // "Tất cả dữ liệu"
};

// What follows once a scope's report is built.
enum class BVReportNextStep { FormatSheet, OptionsStep };

struct BVReportScopeRequest {
    BVReportScope scope = BVReportScope::ViewedMonth;
    // The viewed month's start (ViewedMonth), the picked day (Day, AggregateDay, AggregateMonth,
    // AggregateYear) or the picked first day (CustomRange); any time of that day.
    double date = 0;
    double lastDay = 0; // CustomRange: the picked last day
    double now = 0;     // LastThreeMonths and AllData count from today
    // AllData: the latest "ts" of any stored receipt or invoice (latestRecordDate()); 0 for none.
    double latestRecord = 0;
};

struct BVReportScopeRange {
    BVReportScope scope = BVReportScope::ViewedMonth;
    double start = 0; // included
    double end = 0;   // excluded
    std::string title;
    std::string period;
    std::string fileBase;
    BVReportNextStep next = BVReportNextStep::FormatSheet;
    bool isYearScope = false; // the options step hides the yearly breakdown
};

// The scope's row; nullopt only for a custom range that customRangeValid refuses.
std::optional<BVReportScopeRange> reportScopeRange(const BVReportScopeRequest& request);

// A custom range from the start of firstDay to the end of lastDay: valid when it ends after it
// starts and spans at most 366 days.
bool customRangeValid(double firstDay, double lastDay);

// The latest "ts" of the stored receipts and invoices, 0 when there are none. All data ends after
// it, so records dated in the future are in the report too.
double latestRecordDate();

// The scope's report: the month and day presets for the export sheet's rows, else reportFrom.
Json reportForScope(const BVReportScopeRange& range);

// The three switches of the export options dialog.
struct BVExportOptions {
    bool monthly = false;
    bool yearly = false;
    bool receipts = true;
};

// A copy of report with the dialog's choices: "showMonthlyBreakdown", "showYearlyBreakdown" (1 only
// when yearly is on outside a year scope, else 0), "showReceiptDetail", and the breakdowns of
// [start, end) that are switched on.
Json reportWithExportOptions(const Json& report, double start, double end, bool isYearScope,
                             const BVExportOptions& options);

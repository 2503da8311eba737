#pragma once
// BVMonthReport: the report of one half-open date range [from, to) from the stored receipts and
// invoices (revenue, counted costs, profit and the costs kept outside profit), its cuts into
// calendar months and years, and the month and day presets. Operations of the class only, no
// state; every call reads the store as it is now and returns a new value.
//
// A report (ReportModel) is a JSON object with exactly the keys "title", "period", "fileBase",
// "totalRevenue", "totalChi", "totalProfit", "totalExcluded", "revenueRows", "excludedBySection"
// and "excludedRows"; the export options step adds its flags and breakdowns to a copy
// (reportWithExportOptions in BVReportScopes.h).

#include "Json.h"

#include <string>
#include <string_view>

class BVRevenueIndex;

inline constexpr char BVMonthReportTitle[] = "BÁO CÁO THU – LÃI";

class BVMonthReport {
  public:
    // The date as text in the pattern ("dd/MM/yyyy HH:mm", "MM/yyyy", "dd-MM-yyyy", "yyyy", ...),
    // local time.
    static std::string fmt(std::string_view pattern, double date);

    // The report of [from, to) carrying the three texts unchanged. Receipts newest first; excluded
    // costs: the invoices' sections kept out of their totals (newest invoice first), then the
    // receipts' unticked cost lines that no invoice line of the range already lists.
    static Json reportFrom(double from, double to, const std::string& title, const std::string& period,
                           const std::string& fileBase);
    // ReportMonthSlice of every calendar month of [from, to) that has receipts, oldest first; the
    // first and last are clipped to the range and keep their whole month's label "Tháng MM/yyyy".
    static Json monthlyBreakdownFrom(double from, double to);
    // ReportYearSlice of every calendar year of [from, to) that has receipts, oldest first, each
    // with its months that have receipts ("Tháng 3").
    static Json yearlyBreakdownFrom(double from, double to);
    // The calendar month holding date: "Tháng MM/yyyy", "bao-cao-thang-MM-yyyy".
    static Json reportForMonthContaining(double date);
    // The calendar day holding date: "Ngày dd/MM/yyyy", "bao-cao-ngay-dd-MM-yyyy".
    static Json reportForDay(double date);

    // The same on the records of a given index instead of the store's.
    static Json reportFrom(const BVRevenueIndex& index, double from, double to, const std::string& title,
                           const std::string& period, const std::string& fileBase);
    static Json monthlyBreakdownFrom(const BVRevenueIndex& index, double from, double to);
    static Json yearlyBreakdownFrom(const BVRevenueIndex& index, double from, double to);
    static Json reportForMonthContaining(const BVRevenueIndex& index, double date);
};

#pragma once
// What the invoice history shows for one calendar month: the month total, the listed invoices
// grouped by day, the house debts, the debt figures and the costs kept outside invoice totals.
// Built afresh on every reload from the stored records (through their date index, which is made
// again whenever the stored lists change).

#include "BVDaySection.h"
#include "BVHistoryIndex.h"
#include "Json.h"

#include <cstddef>
#include <string>
#include <vector>

// The payment filter's segments: "Tất cả", "Còn nợ", "Đã trả".
enum class BVPaymentFilter { All = 0, Owed = 1, Paid = 2 };

struct BVHistoryRequest {
    double monthStart = 0; // day 1 of the shown month at 00:00, local time
    BVPaymentFilter filter = BVPaymentFilter::All;
    std::string query; // trimmed search text; empty for none
    bool sortAscending = false;
};

struct BVHistoryMonth {
    bool hasAnyInvoices = false;
    // Every invoice of the month, whatever the filter and the query.
    double monthTotal = 0;
    std::size_t monthCount = 0;
    // The listed invoices by day, sorted in the request's direction.
    std::vector<DaySection> sections;
    // HouseDebtLines of the month's paid invoices that match the query (none under "Đã trả").
    Json houseLines = Json::array();
    // Owed invoices among the listed ones, and the house debts.
    double owedSum = 0;
    int owedCount = 0;
    double houseSum = 0;
    int houseCount = 0;
    bool debtSummaryShown = false;
    // The month's costs kept outside invoice totals: invoice sections, then receipt cost lines.
    Json chuaTinhLines = Json::array();
    double chuaTinhSum = 0;

    double debtTotal() const { return owedSum + houseSum; }
    bool hasListContent() const { return !sections.empty() || !houseLines.empty(); }
};

// The sum of the lines' "amount" (house debts, costs kept outside totals).
double sumOfLineAmounts(const Json& lines);

// True when ts lies in the calendar month that starts at monthStart (local time).
bool dateInMonth(double ts, double monthStart);

// Builds the month from all stored invoices and receipts.
BVHistoryMonth buildHistoryMonth(const Json& invoices, const Json& revenues, const BVHistoryRequest& request);
BVHistoryMonth buildHistoryMonth(const BVHistoryIndex& index, const BVHistoryRequest& request);

// The same from the store as the data file holds it now, read without copying the stored lists:
// only the month's own records are copied into the result.
BVHistoryMonth loadHistoryMonth(const BVHistoryRequest& request);

// The receipt cost lines kept outside totals for the month: every receipt dated in it when the
// query is empty, else those linked to one of searchedIds. invoices resolves the links.
Json receiptExcludedLines(const Json& revenues, const Json& invoices, double monthStart, bool queryEmpty,
                          const std::vector<std::string>& searchedIds);

// The month sheet's wheels: the shown month and year, and the years offered, from the earliest
// invoice's year (or the shown or current year when earlier) to next year (or the shown year).
struct BVMonthYearRange {
    int shownMonth = 1;
    int shownYear = 1970;
    int startYear = 1970;
    int endYear = 1971;
};
BVMonthYearRange monthYearRange(const Json& invoices, double monthStart, double now);

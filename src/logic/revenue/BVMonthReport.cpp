/*
 * Builds the revenue reports as JSON, for a day, a month or any span of time, and the breakdowns
 * by month and by year. The figures of them all come from computeReport, which reads the receipts
 * of a span and, when asked, the costs kept outside profit. For a breakdown, monthsWithReceipts
 * first picks the months, then each slice is computed over its month or year cut to the asked
 * span. The overloads without an index take the one of BVRevenueIndex::ofStore() and pass it on.
 */
#include "BVMonthReport.h"

#include "BVReceiptCostLines.h"
#include "BVRevenueIndex.h"
#include "BVStore.h"
#include "Dates.h"
#include "bv_core.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// How much of a report a caller needs: the whole report, or only the totals of a breakdown slice
// (with or without the costs kept outside profit). Every kind reads the records the same way.
enum class Detail { Full, Totals, TotalsAndExcluded };

// The sums and rows of one span. rowCount counts receipts, not invoices. revenueRows is filled for
// Detail::Full only; excluded and excludedRows stay zero and empty for Detail::Totals.
struct ReportParts {
    std::size_t rowCount = 0;
    double tons = 0;
    double revenue = 0;
    double chi = 0;
    double excluded = 0;
    Json revenueRows = Json::array();
    Json excludedRows = Json::array();
};

// tons, revenue and chi: the receipt's, already read for the totals.
Json revenueRow(const Json& receipt, double ts, double tons, double revenue, double chi)
{
    Json row = Json::object();
    Json::object_t& keys = row.get_ref<Json::object_t&>();
    // In the object's own key order, into room made once: each key goes on at the end.
    keys.reserve(6);
    // The keys stand in alphabetical order. A new key belongs at its sorted place, with the
    // reserve above raised to match, or the later keys no longer go on at the end.
    keys.emplace("chi", chi);
    keys.emplace("dateStr", formatDate(ts, "dd/MM/yyyy HH:mm"));
    keys.emplace("price", numberForKey(receipt, "salePrice"));
    keys.emplace("profit", numberForKey(receipt, "profit"));
    keys.emplace("revenue", revenue);
    keys.emplace("tons", tons);
    return row;
}

ReportParts computeReport(const BVHistoryIndex& index, double from, double to, Detail detail)
{
    ReportParts parts;
    // Written as a negation so that a NaN bound, for which every comparison is false, also gives
    // the empty result.
    if (!(from < to)) return parts;
    const bool full = detail == Detail::Full;
    const bool excluded = detail != Detail::Totals;

    // Newest first; each date as the index read it, not again at every comparison.
    std::vector<std::pair<double, const Json*>> receipts = index.datedReceiptsBetween(from, to);
    // Only the full report lists its receipts, so the totals go without the sort. Receipts of the
    // same instant keep the index's order.
    if (full) {
        std::stable_sort(receipts.begin(), receipts.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    Json receiptLines = Json::array();
    for (const auto& [ts, receipt] : receipts) {
        ++parts.rowCount;
        const double tons = numberForKey(*receipt, "tonsSold");
        const double revenue = numberForKey(*receipt, "revenue");
        const double chi = numberForKey(*receipt, "chi");
        parts.tons += tons;
        parts.revenue += revenue;
        parts.chi += chi;
        if (full) parts.revenueRows.push_back(revenueRow(*receipt, ts, tons, revenue, chi));
        if (excluded) appendReceiptExcludedRows(index, *receipt, receiptLines);
    }
    // For plain totals the invoices are not read at all, as they add only to the costs outside
    // profit.
    if (!excluded) return parts;

    // The invoices newest first; the index holds them oldest first. The rows are made straight from
    // the sections: the store's lines would carry keys the report drops.
    const std::vector<const Json*> invoices = index.invoicesBetween(from, to);
    Json invoiceLines = Json::array();
    for (auto it = invoices.rbegin(); it != invoices.rend(); ++it) {
        std::string dayStr, invoiceNumber;
        BVStore::forEachExcludedSectionOfInvoice(**it, [&](const std::string& sectionKey, double amount) {
            // The first excluded section of an invoice makes both texts and the others reuse them.
            // An invoice without such a section formats no date.
            if (dayStr.empty()) {
                const double ts = numberForKey(**it, "ts");
                dayStr = formatDate(ts, "dd/MM/yyyy");
                invoiceNumber = BVStore::invoiceNumberForDate(ts);
            }
            invoiceLines.push_back(Json{{"dayStr", dayStr},
                                        {"invoiceNumber", invoiceNumber},
                                        {"sectionTitle", BVStore::titleForSection(sectionKey)},
                                        {"amount", amount}});
        });
    }
    // The sum below runs over the rows that come back from here, not over the lines as they were
    // gathered, so totalExcluded agrees with the rows the report shows.
    parts.excludedRows = BVStore::dedupedExcludedLinesFromInvoiceLines(std::move(invoiceLines), std::move(receiptLines));
    for (const Json& row : parts.excludedRows)
        parts.excluded += numberForKey(row, "amount");
    return parts;
}

// Excluded rows summed per section title, largest first (equal sums in order of first appearance).
Json sectionTotals(const Json& excludedRows)
{
    // The vector keeps the order of first appearance and the map finds a title's place in it. Rows
    // A 5, B 9, A 1 give A 6, B 9, and after the sort B 9, A 6.
    std::vector<std::pair<std::string, double>> totals;
    std::unordered_map<std::string, std::size_t> position;
    for (const Json& row : excludedRows) {
        std::string title = costLineTitle(row);
        // try_emplace is given the title as an lvalue and copies it for the key, so the title is
        // still whole when the next line moves it.
        auto [it, added] = position.try_emplace(title, totals.size());
        if (added) totals.emplace_back(std::move(title), 0.0);
        totals[it->second].second += numberForKey(row, "amount");
    }
    std::stable_sort(totals.begin(), totals.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Json out = Json::array();
    for (auto& [title, amount] : totals)
        out.push_back(Json{{"sectionTitle", std::move(title)}, {"amount", amount}});
    return out;
}

// The profit is worked out from the summed revenue and chi. It does not add up the "profit" values
// stored in the receipts, which revenueRow shows row by row.
Json monthSlice(std::string label, const ReportParts& parts)
{
    return Json{{"monthLabel", std::move(label)},
                {"tons", parts.tons},
                {"totalRevenue", parts.revenue},
                {"totalChi", parts.chi},
                {"totalProfit", bv_profit(parts.revenue, parts.chi)}};
}

// The calendar months of [from, to) that hold receipts, oldest first, as their first instants.
// Only these can give a slice, so a breakdown's cost follows the records, not the calendar.
std::vector<double> monthsWithReceipts(const BVHistoryIndex& index, double from, double to)
{
    std::vector<double> dates;
    for (const Json* receipt : index.receiptsBetween(from, to))
        dates.push_back(numberForKey(*receipt, "ts"));
    // The loop below looks only at the end of the current month, so it needs the dates in
    // ascending order.
    std::sort(dates.begin(), dates.end());
    std::vector<double> months;
    double nextMonth = 0;
    for (double ts : dates) {
        // Dates of 3 May, 20 May and 2 July: the first opens May and sets nextMonth to 1 June, the
        // second is skipped, the third opens July, and June never appears. The calendar functions
        // run once a month found, not once a receipt.
        if (!months.empty() && ts < nextMonth) continue;
        const DateParts p = localParts(ts);
        // This may lie before from when the span starts in mid-month, so the callers cut each
        // month to the span.
        months.push_back(makeLocalDate(p.year, p.month, 1));
        // In December this asks for month 13 and relies on makeLocalDate to turn it into January
        // of the next year.
        nextMonth = makeLocalDate(p.year, p.month + 1, 1);
    }
    return months;
}

} // namespace

std::string BVMonthReport::fmt(std::string_view pattern, double date)
{
    return formatDate(date, pattern);
}

Json BVMonthReport::reportFrom(double from, double to, const std::string& title, const std::string& period,
                               const std::string& fileBase)
{
    // What ofStore returns lives until the end of this statement, so the reference holds for the
    // whole call. The three overloads below work the same way.
    return reportFrom(*BVRevenueIndex::ofStore(), from, to, title, period, fileBase);
}

Json BVMonthReport::monthlyBreakdownFrom(double from, double to)
{
    return monthlyBreakdownFrom(*BVRevenueIndex::ofStore(), from, to);
}

Json BVMonthReport::yearlyBreakdownFrom(double from, double to)
{
    return yearlyBreakdownFrom(*BVRevenueIndex::ofStore(), from, to);
}

Json BVMonthReport::reportForMonthContaining(double date)
{
    return reportForMonthContaining(*BVRevenueIndex::ofStore(), date);
}

Json BVMonthReport::reportFrom(const BVRevenueIndex& index, double from, double to, const std::string& title,
                               const std::string& period, const std::string& fileBase)
{
    ReportParts parts = computeReport(index.dates(), from, to, Detail::Full);
    // Must come before the return, which moves excludedRows into the report. An empty span still
    // gives a report with every key, its sums zero and its lists empty.
    Json bySection = sectionTotals(parts.excludedRows);
    return Json{{"title", title},
                {"period", period},
                {"fileBase", fileBase},
                {"totalRevenue", parts.revenue},
                {"totalChi", parts.chi},
                {"totalProfit", bv_profit(parts.revenue, parts.chi)},
                {"totalExcluded", parts.excluded},
                {"revenueRows", std::move(parts.revenueRows)},
                {"excludedBySection", std::move(bySection)},
                {"excludedRows", std::move(parts.excludedRows)}};
}

Json BVMonthReport::monthlyBreakdownFrom(const BVRevenueIndex& index, double from, double to)
{
    Json slices = Json::array();
    if (!(from < to)) return slices;
    const BVHistoryIndex& dates = index.dates();
    for (double month : monthsWithReceipts(dates, from, to)) {
        const double next = addMonths(month, 1);
        const ReportParts parts =
            computeReport(dates, std::max(month, from), std::min(next, to), Detail::Totals);
        if (parts.rowCount == 0) continue;
        slices.push_back(monthSlice("Tháng " + fmt("MM/yyyy", month), parts));
    }
    return slices;
}

Json BVMonthReport::yearlyBreakdownFrom(const BVRevenueIndex& index, double from, double to)
{
    Json years = Json::array();
    if (!(from < to)) return years;
    const BVHistoryIndex& dates = index.dates();
    const std::vector<double> months = monthsWithReceipts(dates, from, to);
    // There is no step here, because the inner loop moves i past the months of the year. It runs
    // at least once each time, as months[i] lies before the end of its own year.
    for (std::size_t i = 0; i < months.size();) {
        const int year = localParts(months[i]).year;
        const double yearStart = makeLocalDate(year, 1, 1);
        const double yearEnd = makeLocalDate(year + 1, 1, 1);
        const ReportParts yearParts =
            computeReport(dates, std::max(yearStart, from), std::min(yearEnd, to), Detail::TotalsAndExcluded);
        Json monthSlices = Json::array();
        // With May 2023, July 2023 and January 2024 the first round takes the two months of 2023
        // and leaves i at January, where the next year starts.
        for (; i < months.size() && months[i] < yearEnd; ++i) {
            const DateParts p = localParts(months[i]);
            const double next = makeLocalDate(p.year, p.month + 1, 1);
            const ReportParts parts =
                computeReport(dates, std::max(months[i], from), std::min(next, to), Detail::Totals);
            if (parts.rowCount == 0) continue;
            // The label leaves out the year, which yearLabel gives: "Tháng 5" here, "Tháng
            // 05/2023" in the monthly breakdown.
            monthSlices.push_back(monthSlice("Tháng " + std::to_string(p.month), parts));
        }
        // Skipping is possible here without repeating the year, since i has already moved on.
        if (yearParts.rowCount == 0) continue;
        years.push_back(Json{{"yearLabel", "Năm " + fmt("yyyy", yearStart)},
                             {"tons", yearParts.tons},
                             {"totalRevenue", yearParts.revenue},
                             {"totalChi", yearParts.chi},
                             {"totalProfit", bv_profit(yearParts.revenue, yearParts.chi)},
                             {"totalExcluded", yearParts.excluded},
                             {"months", std::move(monthSlices)}});
    }
    return years;
}

// Any instant of a month gives the same report: 15 May 2024 leads to the period "Tháng 05/2024"
// and the file base "bao-cao-thang-05-2024". The file base takes dashes, as a slash would separate
// folders in a path.
Json BVMonthReport::reportForMonthContaining(const BVRevenueIndex& index, double date)
{
    const double start = startOfMonth(date);
    return reportFrom(index, start, addMonths(start, 1), BVMonthReportTitle, "Tháng " + fmt("MM/yyyy", start),
                      "bao-cao-thang-" + fmt("MM-yyyy", start));
}

// The same for one day, with a file base such as "bao-cao-ngay-21-10-2024". It takes no index and
// so reads through the overload that uses the store's.
Json BVMonthReport::reportForDay(double date)
{
    const double start = startOfDay(date);
    return reportFrom(start, addDays(start, 1), BVMonthReportTitle, "Ngày " + fmt("dd/MM/yyyy", start),
                      "bao-cao-ngay-" + fmt("dd-MM-yyyy", start));
}
